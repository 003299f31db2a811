#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "kits/app/Invoker.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Alert.h"
#include "kits/interface/Button.h"
#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

TEST(Alert, GoBlocksUntilAButtonIsPressedAndReturnsItsIndex) {
    std::atomic<int32> result{-100};
    std::thread asker([&] {
        auto* alert = new BAlert(
            "Nick Taken", "The Username you provided has been taken\nPlease choose another one.",
            "Cancel", "Retry", "OK", B_WIDTH_AS_USUAL, B_INFO_ALERT);
        result = alert->Go();
    });
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().size() == 1; }));
    const kits::OpenAlert shown = kits::OpenAlerts().front();
    EXPECT_EQ(shown.title, "Nick Taken");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Cancel", "Retry", "OK"}));
    EXPECT_EQ(result.load(), -100);

    EXPECT_FALSE(kits::PressAlertButton("Another", 0));
    EXPECT_FALSE(kits::PressAlertButton("Nick Taken", 3));
    EXPECT_TRUE(kits::PressAlertButton("Nick Taken", 1));
    asker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(WaitFor([] { return kits::OpenAlerts().empty(); }));
}

TEST(Alert, ButtonsSitInARowAtTheBottomRightWithTheLastAsDefault) {
    auto* alert = new BAlert("Layout", "One line.", "Cancel", "OK");
    alert->Lock();
    BButton* cancel = alert->ButtonAt(0);
    BButton* ok = alert->ButtonAt(1);
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(alert->ButtonAt(2), nullptr);
    EXPECT_LT(cancel->Frame().right, ok->Frame().left);
    EXPECT_FLOAT_EQ(ok->Frame().right, alert->Bounds().right - 12);
    EXPECT_FLOAT_EQ(ok->Frame().bottom, alert->Bounds().bottom - 12);
    EXPECT_TRUE(ok->IsDefault());
    EXPECT_FALSE(cancel->IsDefault());
    alert->Quit();
}

TEST(Alert, AsynchronousGoSendsTheIndexToTheInvoker) {
    auto* target = new BLooper("alert target");
    std::atomic<int32> which{-1};
    struct Catcher : BHandler {
        std::atomic<int32>* which;
        explicit Catcher(std::atomic<int32>* w) : BHandler("catcher"), which(w) {}
        void MessageReceived(BMessage* message) override {
            int32 index = -1;
            if (message->what == 'tALR' && message->FindInt32("which", &index) == B_OK)
                *which = index;
        }
    } catcher(&which);
    target->Lock();
    target->AddHandler(&catcher);
    target->Unlock();
    target->Run();

    auto* alert = new BAlert("Async", "Pick one.", "A", "B");
    ASSERT_EQ(alert->Go(new BInvoker(new BMessage('tALR'), &catcher, target)), B_OK);
    ASSERT_TRUE(WaitFor([] { return !kits::OpenAlerts().empty(); }));
    EXPECT_TRUE(kits::PressAlertButton(nullptr, 0));
    ASSERT_TRUE(WaitFor([&] { return which.load() == 0; }));

    BMessenger messenger(target);
    target->Lock();
    target->RemoveHandler(&catcher);
    target->Quit();
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

} // namespace

namespace {

// Escape presses the button it was given to, and no other key does.
TEST(Alert, AShortcutKeyPressesItsButton) {
    std::atomic<int32> result{-100};
    std::thread asker([&] {
        auto* alert = new BAlert("Leaving", "Go now?", "Go", "Stay");
        alert->SetShortcut(1, B_ESCAPE);
        EXPECT_EQ(alert->Shortcut(1), B_ESCAPE);
        EXPECT_EQ(alert->Shortcut(0), 0);
        result = alert->Go();
    });
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlertWindow("Leaving") != nullptr; }));
    BAlert* alert = kits::OpenAlertWindow("Leaving");
    ASSERT_EQ(kits::SimulateKeyDown(alert, "x"), B_OK);
    ASSERT_EQ(kits::SimulateKeyDown(alert, "\x1b"), B_OK);
    asker.join();
    EXPECT_EQ(result.load(), 1);
}

} // namespace
