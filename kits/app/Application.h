#pragma once

#include <string>

#include "kits/app/Looper.h"
#include "kits/app/Messenger.h"
#include "kits/support/SupportDefs.h"

// The application object: a looper whose loop runs on the thread that
// calls Run() (the main thread), through the renderer the program links
// (kits::RunMainLoop). Creating it sets be_app; deleting it clears it.
// There is one at a time.
//
// Run() dispatches B_READY_TO_RUN first (ReadyToRun()), then messages until
// the application quits, and returns; the caller then deletes the object.
// Quit() may be called from any thread and never deletes the application:
// on the main thread it ends Run() after the current message; from another
// thread it queues the quit and returns at once. A B_QUIT_REQUESTED posted
// to be_app calls QuitRequested() and quits when it returns true. Quit()
// before Run() makes Run() return at once.
class BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    BApplication(const char* signature, status_t* error);
    ~BApplication() override;

    // Runs on the calling (main) thread until the application quits;
    // returns that thread's id.
    thread_id Run() override;
    void Quit() override;
    // Runs on the main thread.
    bool QuitRequested() override;
    // Runs on the main thread, once, before any other message.
    virtual void ReadyToRun();
    // Runs on the main thread.
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    const char* Signature() const { return signature_.c_str(); }
    status_t InitCheck() const { return initStatus_; }

private:
    std::string signature_;
    status_t initStatus_ = B_OK;
};

// The application object, or nullptr.
extern BApplication* be_app;
// A messenger to be_app (invalid while there is none).
extern BMessenger be_app_messenger;
