#include "kits/app/Application.h"

#include <cstring>

#include "kits/app/LooperCore.h"
#include "kits/app/MainLoop.h"
#include "kits/app/Message.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

BApplication::BApplication(const char* signature) : BApplication(signature, nullptr) {}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper("application"), signature_(signature != nullptr ? signature : "") {
    if (signature == nullptr || std::strncmp(signature, "application/", 12) != 0)
        initStatus_ = B_BAD_VALUE;
    else if (be_app != nullptr)
        initStatus_ = B_ALREADY_RUNNING;
    if (error != nullptr)
        *error = initStatus_;
    be_app = this;
    be_app_messenger = BMessenger(this);
}

BApplication::~BApplication() {
    if (be_app == this) {
        be_app = nullptr;
        be_app_messenger = BMessenger();
    }
}

thread_id BApplication::Run() {
    thread_id expected = -1;
    core_->thread.compare_exchange_strong(expected, find_thread(nullptr));
    PostMessage(B_READY_TO_RUN);
    kits::RunMainLoop(this);
    return Thread();
}

void BApplication::Quit() {
    // The application is never deleted here: main() owns it.
    EndLoop();
    kits::QuitMainLoop(this);
}

bool BApplication::QuitRequested() {
    return true;
}

void BApplication::ReadyToRun() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what == B_READY_TO_RUN && handler == this)
        ReadyToRun();
    else
        BLooper::DispatchMessage(message, handler);
}
