#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kits/app/Application.h"
#include "kits/app/Handler.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Window.h"
#include "testing/TestSupport.h"

namespace people_testing {

// Stands in for the main window: keeps every command a people window sends.
class CommandLog : public BLooper {
public:
    CommandLog() : BLooper("command log") {}

    void MessageReceived(BMessage* message) override {
        std::lock_guard<std::mutex> hold(lock_);
        received_.push_back(*message);
    }

    std::vector<BMessage> Received(uint32 what) {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<BMessage> matching;
        for (const BMessage& message : received_) {
            if (message.what == what)
                matching.push_back(message);
        }
        return matching;
    }

    size_t Count(uint32 what) { return Received(what).size(); }

    // The string field name of every command what, in order.
    std::vector<std::string> Strings(uint32 what, const char* name) {
        std::vector<std::string> texts;
        for (const BMessage& message : Received(what)) {
            const char* text = nullptr;
            texts.push_back(message.FindString(name, &text) == B_OK ? text : "<none>");
        }
        return texts;
    }

private:
    std::mutex lock_;
    std::vector<BMessage> received_;
};

// A shown window, its messenger and the command log it sends to; the window
// is closed and the log quit at the end.
template <class Window> class WindowFixture {
public:
    WindowFixture() {
        commands = new CommandLog;
        commands->Run();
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
    bool Drain() {
        struct Probe : BHandler {
            Probe() : BHandler("queue probe") {}
            void MessageReceived(BMessage*) override { reached = true; }
            std::atomic<bool> reached{false};
        } probe;
        if (!messenger.LockTarget())
            return false;
        window->AddHandler(&probe);
        window->Unlock();
        const bool reached = BMessenger(&probe, window).SendMessage('tQUE') == B_OK &&
                             testing_support::WaitFor([&] { return probe.reached.load(); });
        if (messenger.LockTarget()) {
            window->RemoveHandler(&probe);
            window->Unlock();
        }
        return reached;
    }

    BApplication app{"application/x-vnd.Fernhill-Quaver-people-test"};
    CommandLog* commands = nullptr;
    Window* window = nullptr;
    BMessenger messenger;
};

} // namespace people_testing
