#include "kits/app/Invoker.h"

#include "kits/app/Message.h"

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : message_(message) {
    SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : message_(message), messenger_(target) {}

BInvoker::~BInvoker() {
    delete message_;
}

status_t BInvoker::SetMessage(BMessage* message) {
    if (message == message_)
        return B_OK;
    delete message_;
    message_ = message;
    return B_OK;
}

uint32 BInvoker::Command() const {
    return message_ != nullptr ? message_->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper) {
    status_t status = B_OK;
    messenger_ = BMessenger(handler, looper, &status);
    return status;
}

status_t BInvoker::SetTarget(BMessenger messenger) {
    messenger_ = messenger;
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const {
    return messenger_.Target(looper);
}

status_t BInvoker::Invoke(BMessage* message) {
    if (message == nullptr)
        message = message_;
    if (message == nullptr)
        return B_BAD_VALUE;
    return messenger_.SendMessage(message);
}
