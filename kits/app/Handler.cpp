#include "kits/app/Handler.h"

#include <atomic>

#include "kits/app/Looper.h"

namespace {
std::atomic<int32> nextHandlerId{1};
}

BHandler::BHandler(const char* name)
    : name_(name != nullptr ? name : ""), handlerId_(nextHandlerId.fetch_add(1)) {}

BHandler::~BHandler() {
    BLooper* looper = Looper();
    if (looper != nullptr && looper != this)
        looper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message) {
    if (nextHandler_ != nullptr && nextHandler_ != this)
        nextHandler_->MessageReceived(message);
}

void BHandler::SetName(const char* name) {
    name_ = name != nullptr ? name : "";
}

bool BHandler::LockLooper() {
    BLooper* looper = Looper();
    return looper != nullptr && looper->Lock();
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout) {
    BLooper* looper = Looper();
    if (looper == nullptr)
        return B_BAD_VALUE;
    return looper->LockWithTimeout(timeout);
}

void BHandler::UnlockLooper() {
    BLooper* looper = Looper();
    if (looper != nullptr)
        looper->Unlock();
}
