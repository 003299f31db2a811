#pragma once

// The search window with the main window's part played by a log of the
// commands it sends.

#include <gtest/gtest.h>

#include "kits/app/Messenger.h"
#include "testing/MessageLog.h"
#include "testing/PostedCommands.h"
#include "testing/TestSupport.h"
#include "windows/search/FindWindow.h"

namespace search_test {

class FindWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        commands = new testing_support::MessageLog;
        commands->Run();
        posted.target = BMessenger(commands);
        // As wide as the main window opens it on a large screen.
        window = new FindWindow(BRect(30, 40, 829, 639), "Quaver Find", posted, posted);
        BeforeShow();
        window->Show();
        messenger = BMessenger(window);
    }

    void TearDown() override {
        if (messenger.IsValid() && window->Lock()) {
            BeforeQuit();
            window->Quit();
        }
        testing_support::WaitFor([this] { return !messenger.IsValid(); });
        commands->Lock();
        commands->Quit();
    }

    // Run on the window before it shows, and with it locked before it quits.
    virtual void BeforeShow() {}
    virtual void BeforeQuit() {}

    testing_support::MessageLog* commands = nullptr;
    // The window's commands, posted to commands.
    testing_support::PostedCommands posted;
    FindWindow* window = nullptr;
    BMessenger messenger;
};

} // namespace search_test
