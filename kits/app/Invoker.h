#pragma once

#include "kits/app/Messenger.h"
#include "kits/support/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

// Something that sends a model message to a target when it is invoked:
// the base of controls and menu items.
class BInvoker {
public:
    BInvoker();
    // Takes ownership of message.
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    BInvoker(BMessage* message, BMessenger target);
    virtual ~BInvoker();
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    // Takes ownership of message (nullptr: none); deletes the previous one.
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const { return message_; }
    // The model message's code, or 0 without one.
    uint32 Command() const;

    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    bool IsTargetLocal() const { return true; }
    BHandler* Target(BLooper** looper = nullptr) const;
    BMessenger Messenger() const { return messenger_; }

    // Sends a copy of message, or of the model message when it is nullptr,
    // to the target. B_BAD_VALUE when there is no message, otherwise what
    // BMessenger::SendMessage returns. The caller keeps message.
    virtual status_t Invoke(BMessage* message = nullptr);

private:
    BMessage* message_ = nullptr;
    BMessenger messenger_;
};
