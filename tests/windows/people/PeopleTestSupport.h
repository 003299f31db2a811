#pragma once

#include <string>
#include <vector>

#include "kits/app/Application.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Window.h"
#include "testing/LooperQueue.h"
#include "testing/MessageLog.h"
#include "testing/PostedPeopleCommands.h"
#include "testing/TestSupport.h"

namespace people_testing {

// Stands in for the main window: keeps every command a people window sends.
using CommandLog = testing_support::MessageLog;

// A shown window, its messenger and the command log its commands (asked)
// post to; the window is closed and the log quit at the end.
template <class Window> class WindowFixture {
public:
    WindowFixture() {
        commands = new CommandLog;
        commands->Run();
        asked.target = BMessenger(commands);
    }

    ~WindowFixture() {
        if (messenger.IsValid() && messenger.LockTarget())
            window->Quit();
        testing_support::WaitFor([this] { return !messenger.IsValid(); });
        commands->Lock();
        commands->Quit();
    }

    void Show(Window* shown) {
        window = shown;
        messenger = BMessenger(window);
        window->Show();
    }

    // Runs check with the window locked; false when the window is gone.
    template <class Check> bool Locked(Check check) {
        if (!messenger.LockTarget())
            return false;
        check();
        window->Unlock();
        return true;
    }

    void Post(BMessage message) { (void)messenger.SendMessage(&message); }

    // Waits until the window has handled every message posted to it before
    // (a click is posted; typed text is set at once): a probe's message
    // queues behind them. False when the window is gone.
    bool Drain() { return testing_support::WaitForLooperQueue(messenger); }

    BApplication app{"application/x-vnd.Fernhill-Quaver-people-test"};
    CommandLog* commands = nullptr;
    testing_support::PostedPeopleCommands asked;
    Window* window = nullptr;
    BMessenger messenger;
};

} // namespace people_testing
