#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/CheckBox.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"
#include "kits/storage/Entry.h"
#include "kits/storage/Path.h"
#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

constexpr uint32 kPressed = 'tPRS';
constexpr uint32 kEdited = 'tEDT';

// Records what reaches its handler and on which thread.
class RecordingWindow : public BWindow {
public:
    explicit RecordingWindow(std::atomic<bool>* destroyed = nullptr)
        : BWindow(BRect(50, 50, 349, 249), "Recording", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  0),
          destroyed_(destroyed) {}
    ~RecordingWindow() override {
        if (destroyed_ != nullptr)
            *destroyed_ = true;
    }

    void MessageReceived(BMessage* message) override {
        if (message->what == kPressed || message->what == kEdited ||
            message->what == B_SIMPLE_DATA) {
            last = *message;
            handlerThread = find_thread(nullptr);
            received++;
            return;
        }
        BWindow::MessageReceived(message);
    }

    BMessage last;
    std::atomic<thread_id> handlerThread{-1};
    std::atomic<int> received{0};

private:
    std::atomic<bool>* destroyed_;
};

// A view that says when it is destroyed.
class WatchedView : public BView {
public:
    WatchedView(std::atomic<bool>* destroyed)
        : BView(BRect(0, 0, 10, 10), "watched", B_FOLLOW_NONE, 0), destroyed_(destroyed) {}
    ~WatchedView() override { *destroyed_ = true; }

private:
    std::atomic<bool>* destroyed_;
};

TEST(WindowMessages, ButtonMessageReachesItsWindowOnTheWindowThread) {
    auto* window = new RecordingWindow();
    auto* button = new BButton(BRect(10, 10, 100, 30), "press", "Press", new BMessage(kPressed));
    window->AddChild(button);
    window->Show();
    BMessenger messenger(window);

    ASSERT_EQ(kits::SimulateClick(button), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->received.load() == 1; }));
    EXPECT_EQ(window->handlerThread.load(), window->Thread());
    EXPECT_NE(window->handlerThread.load(), find_thread(nullptr));
    void* source = nullptr;
    EXPECT_EQ(window->last.FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, static_cast<void*>(button));

    // A disabled button ignores the click.
    window->Lock();
    button->SetEnabled(false);
    window->Unlock();
    ASSERT_EQ(kits::SimulateClick(button), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->CountQueuedMessages() == 0; }));
    window->Lock();
    EXPECT_EQ(window->received.load(), 1);
    button->SetEnabled(true);
    window->Unlock();
    ASSERT_EQ(kits::SimulateClick(button), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->received.load() == 2; }));

    window->Lock();
    window->Quit();
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

// Each click gives a check box its other value and then sends its message
// with that value; a disabled one, and the program's own SetValue, send
// nothing.
TEST(WindowMessages, ACheckBoxFlipsOnEachClickAndSendsItsNewValue) {
    auto* window = new RecordingWindow();
    auto* box = new BCheckBox(BRect(10, 10, 200, 12), "notify", "Desktop notifications",
                              new BMessage(kPressed));
    window->AddChild(box);
    auto* after = new BButton(BRect(10, 40, 100, 60), "after", "After", new BMessage(kEdited));
    window->AddChild(after);
    window->Show();
    BMessenger messenger(window);
    EXPECT_GE(box->Frame().Height() + 1, be_plain_font->Size());
    EXPECT_GT(box->PreferredWidth(), be_plain_font->StringWidth("Desktop notifications"));

    for (const int32 expected : {B_CONTROL_ON, B_CONTROL_OFF, B_CONTROL_ON}) {
        const int before = window->received.load();
        ASSERT_EQ(kits::SimulateClick(box), B_OK);
        ASSERT_TRUE(WaitFor([&] { return window->received.load() == before + 1; }));
        window->Lock();
        int32 sent = -1;
        EXPECT_EQ(window->last.FindInt32("be:value", &sent), B_OK);
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(box->Value(), expected);
        window->Unlock();
    }

    window->Lock();
    box->SetValue(7);
    EXPECT_EQ(box->Value(), B_CONTROL_ON) << "any value but off is on";
    box->SetValue(B_CONTROL_OFF);
    box->SetEnabled(false);
    window->Unlock();
    ASSERT_EQ(kits::SimulateClick(box), B_OK);
    // The button's message is handled after the click before it.
    ASSERT_EQ(kits::SimulateClick(after), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->received.load() >= 4; }));
    window->Lock();
    EXPECT_EQ(window->received.load(), 4);
    EXPECT_EQ(window->last.what, kEdited);
    EXPECT_EQ(box->Value(), B_CONTROL_OFF);
    window->Unlock();

    messenger.SendMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST(WindowMessages, TypingChangesTheTextAndSendsTheModificationMessage) {
    auto* window = new RecordingWindow();
    auto* field =
        new BTextControl(BRect(10, 10, 200, 20), "name", "Name: ", "old", new BMessage(kPressed));
    field->SetModificationMessage(new BMessage(kEdited));
    window->AddChild(field);
    window->Show();
    BMessenger messenger(window);

    ASSERT_EQ(kits::SimulateTyping(field, "new text"), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->received.load() == 1; }));
    EXPECT_EQ(window->last.what, kEdited);
    window->Lock();
    EXPECT_STREQ(field->Text(), "new text");
    window->Unlock();

    ASSERT_EQ(kits::SimulateTyping(field, "entered", true), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->received.load() == 3; }));
    EXPECT_EQ(window->last.what, kPressed);

    messenger.SendMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST(WindowMessages, ClosingDestroysTheWindowWithItsViewsAndPostsThenFail) {
    std::atomic<bool> windowGone{false};
    std::atomic<bool> viewGone{false};
    auto* window = new RecordingWindow(&windowGone);
    window->AddChild(new WatchedView(&viewGone));
    window->Show();
    BMessenger messenger(window);
    ASSERT_TRUE(messenger.IsValid());

    ASSERT_EQ(kits::SimulateClose(window), B_OK);
    ASSERT_TRUE(WaitFor([&] { return windowGone.load(); }));
    EXPECT_TRUE(viewGone.load());

    // A worker that outlived the window fails cleanly through its messenger.
    EXPECT_FALSE(messenger.IsValid());
    BMessage late(kPressed);
    EXPECT_EQ(messenger.SendMessage(&late), B_BAD_PORT_ID);
    EXPECT_FALSE(messenger.LockTarget());
}

TEST(WindowMessages, WorkerUpdatesRaceWithTheCloseBoxWithoutHarm) {
    auto* window = new RecordingWindow();
    auto* button = new BButton(BRect(10, 10, 100, 30), "b", "0", new BMessage(kPressed));
    window->AddChild(button);
    window->Show();
    BMessenger messenger(window);
    std::atomic<int> updates{0};
    std::thread worker([&] {
        for (int i = 0; i < 100000; i++) {
            if (!messenger.LockTarget())
                return;
            BLooper* looper = nullptr;
            messenger.Target(&looper);
            auto* target = static_cast<BWindow*>(looper);
            if (auto* b = dynamic_cast<BButton*>(target->FindView("b")))
                b->SetLabel(std::to_string(i).c_str());
            looper->Unlock();
            updates++;
        }
    });
    ASSERT_TRUE(WaitFor([&] { return updates.load() > 10; }));
    ASSERT_EQ(kits::SimulateClose(window), B_OK);
    // The worker may be done with its updates before the window thread gets
    // the lock to handle the close: the window goes all the same.
    EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
    worker.join();
}

TEST(WindowMessages, DroppedPathsArriveAsSimpleDataRefs) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir / "music");
    auto* window = new RecordingWindow();
    window->Show();
    BMessenger messenger(window);

    ASSERT_EQ(kits::SimulateDrop(window, {dir / "music"}), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->received.load() == 1; }));
    EXPECT_EQ(window->last.what, B_SIMPLE_DATA);
    entry_ref ref;
    ASSERT_EQ(window->last.FindRef("refs", &ref), B_OK);
    std::string path;
    ASSERT_EQ(resolve_entry_ref(ref, &path), B_OK);
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(dir / "music"));

    messenger.SendMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST(WindowMessages, ControlsGrowToTheHeightTheirFontNeeds) {
    BButton low(BRect(10, 100, 100, 118), "low", "Find", nullptr);
    EXPECT_EQ(low.Frame(), BRect(10, 100, 100, 123));
    BButton tall(BRect(10, 250, 100, 285), "tall", "Save", nullptr);
    EXPECT_EQ(tall.Frame(), BRect(10, 250, 100, 285));
    BTextControl field(BRect(10, 10, 300, 18), "f", "Artist: ", "", nullptr);
    EXPECT_EQ(field.Frame(), BRect(10, 10, 300, 31));
    EXPECT_FLOAT_EQ(field.Divider(), std::ceil(be_plain_font->StringWidth("Artist: ") + 4));
}

} // namespace
