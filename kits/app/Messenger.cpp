#include "kits/app/Messenger.h"

#include <memory>

#include "kits/app/Handler.h"
#include "kits/app/Looper.h"
#include "kits/app/LooperCore.h"
#include "kits/app/Message.h"

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
    const status_t status = SetTo(handler, looper);
    if (result != nullptr)
        *result = status;
}

status_t BMessenger::SetTo(const BHandler* handler, const BLooper* looper) {
    looperId_ = -1;
    handlerId_ = 0;
    if (handler == nullptr && looper == nullptr)
        return B_BAD_VALUE;
    if (handler != nullptr) {
        const BLooper* own = handler->Looper();
        if (own == nullptr)
            return B_BAD_HANDLER;
        if (looper != nullptr && looper != own)
            return B_MISMATCHED_VALUES;
        looper = own;
        handlerId_ = handler->handlerId_;
    }
    looperId_ = looper->core_->id;
    return B_OK;
}

bool BMessenger::IsValid() const {
    std::shared_ptr<LooperCore> core = looper_registry::Find(looperId_);
    return core != nullptr && !core->Quitting();
}

BHandler* BMessenger::Target(BLooper** looper) const {
    std::shared_ptr<LooperCore> core = looper_registry::Find(looperId_);
    BLooper* target = core != nullptr ? core->looper.load() : nullptr;
    if (looper != nullptr)
        *looper = target;
    if (target == nullptr || handlerId_ == 0)
        return nullptr;
    for (int32 i = 0; i < target->CountHandlers(); ++i) {
        BHandler* handler = target->HandlerAt(i);
        if (handler->handlerId_ == handlerId_)
            return handler;
    }
    return nullptr;
}

bool BMessenger::LockTarget() const {
    return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const {
    std::shared_ptr<LooperCore> core = looper_registry::Find(looperId_);
    if (core == nullptr)
        return B_BAD_PORT_ID;
    const status_t status = core->Acquire(timeout);
    if (status == B_BAD_VALUE)
        return B_BAD_PORT_ID; // deleted while we waited
    return status;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* /*replyTo*/,
                                 bigtime_t /*timeout*/) const {
    if (message == nullptr)
        return B_BAD_VALUE;
    std::shared_ptr<LooperCore> core = looper_registry::Find(looperId_);
    if (core == nullptr)
        return B_BAD_PORT_ID;
    return core->Post(std::make_unique<BMessage>(*message), handlerId_);
}

int32 BMessenger::CountQueuedMessages() const {
    std::shared_ptr<LooperCore> core = looper_registry::Find(looperId_);
    return core != nullptr ? core->QueueLength() : 0;
}

bool BMessenger::operator==(const BMessenger& other) const {
    return looperId_ == other.looperId_ && handlerId_ == other.handlerId_;
}

bool BMessenger::operator<(const BMessenger& other) const {
    return looperId_ != other.looperId_ ? looperId_ < other.looperId_
                                        : handlerId_ < other.handlerId_;
}
