// Each view's Qt widget driven by the mouse and keyboard events Qt itself
// delivers: what the person does must reach the window's model and
// handlers on the window's thread.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTextEdit>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/CheckBox.h"
#include "kits/interface/ListView.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/ScrollBar.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/StringItem.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/QtInput.h"
#include "testing/QtTeardown.h"

namespace {

using kits::qt::ProcessEventsUntil;
using namespace testing_support;

// Codes the window's messages carry. A code has to be listed in MessageReceived to be recorded.
// Otherwise it falls to BWindow and Received never finds it. kTicked goes to tickValues instead of
// received.
enum : uint32 {
    kPress = 'iPrs',
    kTyped = 'iTyp',
    kEntered = 'iEnt',
    kSelected = 'iSel',
    kInvoked = 'iInv',
    kOpen = 'iOpn',
    kHelp = 'iHlp',
    kSlow = 'iSlo',
    kFast = 'iFst',
    kTicked = 'iTck',
};

// A view that draws itself and keeps where the mouse went down.
class Pad : public BView {
public:
    explicit Pad(BRect frame) : BView(frame, "Pad", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void Draw(BRect update) override {
        SetHighColor(200, 220, 200);
        FillRect(update);
    }
    // Runs on the window's thread.
    void MouseDown(BPoint where) override { downs.push_back(where); }
    // Filled on the window's thread in the view's own coordinates, so a test reads it with the
    // window locked.
    std::vector<BPoint> downs;
};

// One view of each kind the renderer mirrors; what reached the window is
// kept in its model, read under its lock.
class InputWindow : public BWindow {
public:
    InputWindow() : BWindow(BRect(40, 40, 639, 439), "Input", B_TITLED_WINDOW, B_NOT_RESIZABLE) {
        bar = new BMenuBar(BRect(0, 0, 599, 19), "Menu Bar");
        auto* file = new BMenu("File");
        file->AddItem(new BMenuItem("Open", new BMessage(kOpen)));
        bar->AddItem(file);
        bar->AddItem(new BMenuItem("Help", new BMessage(kHelp)));
        AddChild(bar);

        press = new BButton(BRect(10, 30, 100, 54), "Press", "Press", new BMessage(kPress));
        AddChild(press);
        field = new BTextControl(BRect(110, 30, 400, 52), "Field", "Name:", "old",
                                 new BMessage(kEntered));
        field->SetDivider(50);
        // Two messages with different codes, so a test can tell a change of text (kTyped) from
        // Enter (kEntered).
        field->SetModificationMessage(new BMessage(kTyped));
        AddChild(field);
        auto* speeds = new BPopUpMenu("Speed");
        speeds->AddItem(new BMenuItem("Slow", new BMessage(kSlow)));
        speeds->AddItem(new BMenuItem("Fast", new BMessage(kFast)));
        // Slow starts as the marked item, so finding the label "Fast" later shows that the pick
        // changed the field.
        speeds->ItemAt(0)->SetMarked(true);
        speed = new BMenuField(BRect(410, 30, 590, 52), "Speed", "Speed:", speeds);
        speed->SetDivider(50);
        AddChild(speed);

        list = new BListView(BRect(10, 70, 274, 250), "List");
        // Forty rows in a view 181 units high leave under 5 units a row, so row 33 has to be
        // scrolled to before it can be clicked.
        for (int i = 0; i < 40; ++i)
            list->AddItem(new BStringItem(("row " + std::to_string(i)).c_str()));
        list->SetSelectionMessage(new BMessage(kSelected));
        list->SetInvocationMessage(new BMessage(kInvoked));
        AddChild(new BScrollView("List Scroll", list, B_FOLLOW_NONE, 0, false, true));

        pad = new Pad(BRect(300, 70, 440, 250));
        AddChild(pad);
        sheet = new Pad(BRect(450, 70, 570, 250));
        auto* sheetScroll = new BScrollView("Sheet Scroll", sheet, B_FOLLOW_NONE, 0, false, true);
        AddChild(sheetScroll);
        scrollBar = sheetScroll->ScrollBar(B_VERTICAL);
        // A value of 300 must lie within this range, since one case below scrolls the sheet there
        // before clicking in it.
        scrollBar->SetRange(0, 1000);
        scrollBar->SetProportion(0.2f);
        scrollBar->SetSteps(10, 100);

        tick = new BCheckBox(BRect(10, 256, 300, 278), "Tick", "Open a window for each transfer",
                             new BMessage(kTicked));
        AddChild(tick);

        log = new BTextView(BRect(10, 284, 590, 390), "Log", BRect(0, 0, 580, 106), B_FOLLOW_NONE,
                            B_WILL_DRAW);
        log->SetText("line one");
        log->MakeEditable(false);
        AddChild(log);
    }

    // The list does not own its rows.
    ~InputWindow() override {
        // Takes the last row each time, so the remaining rows keep their indexes. This has to
        // happen here, while the list still exists: the base class destructor, which disposes of
        // the views, runs after this body.
        while (list->CountItems() > 0)
            delete list->RemoveItem(list->CountItems() - 1);
    }

    // Runs on the window's thread.
    void MessageReceived(BMessage* message) override {
        switch (message->what) {
        case kTicked: {
            // Starts at -1, neither on nor off, so a message without a value does not record an
            // uninitialised number.
            int32 value = -1;
            (void)message->FindInt32("be:value", &value);
            tickValues.push_back(value);
            break;
        }
        case kPress:
            // Copies the field's text at the moment the press is handled, then falls through so
            // the press is recorded too. TypedTextReachesTheModelBeforeTheNextClick relies on this
            // copy: text that arrived after the click would be absent from it.
            fieldAtPress.push_back(field->Text());
            [[fallthrough]];
        case kTyped:
        case kEntered:
        case kSelected:
        case kInvoked:
        case kOpen:
        case kHelp:
        case kSlow:
        case kFast:
            received.push_back(message->what);
            break;
        default:
            BWindow::MessageReceived(message);
        }
    }

    // Tells whether the code arrived at least once since received was last cleared, not how often.
    // The caller must hold the window's lock, because the window's thread appends to the same
    // vector.
    bool Received(uint32 what) {
        return std::find(received.begin(), received.end(), what) != received.end();
    }

    BMenuBar* bar;
    BButton* press;
    BTextControl* field;
    BMenuField* speed;
    BListView* list;
    Pad* pad;
    Pad* sheet;
    BScrollBar* scrollBar;
    BTextView* log;
    BCheckBox* tick;
    // The "be:value" of each message the check box sent.
    std::vector<int32> tickValues;
    // Codes in the order they were handled. The case loop empties it before each case.
    std::vector<uint32> received;
    std::vector<std::string> fieldAtPress;
};

// Gives each test its own shown window. The test body runs on Qt's thread and the window has a
// thread of its own, so model state is read under the window's lock, mostly through Until.
class QtInput : public ::testing::Test {
protected:
    void SetUp() override {
        window = new InputWindow();
        window->Show();
        messenger = BMessenger(window);
        // Waits until the widgets match the views. Events sent earlier could find no widget to go
        // to.
        ASSERT_TRUE(ProcessEventsUntil([&] { return kits::qt::IsWindowSynced(window); }));
    }
    void TearDown() override { QuitShownWindow(window, messenger); }

    // Handles Qt's events until check holds with the window locked.
    bool Until(const std::function<bool()>& check) {
        // The check starts as false in each round, and a round in which the window could not be
        // read counts as "not yet" and is tried again. The check runs with the window locked, so
        // it must not wait for the window's thread.
        return ProcessEventsUntil([&] {
            bool done = false;
            return kits::qt::ReadWindowLocked(window, [&] { done = check(); }) && done;
        });
    }

    InputWindow* window = nullptr;
    BMessenger messenger;
};

// What a person does to one view, and what the window must then hold.
struct InputCase {
    const char* name;
    // Runs without the window's lock, so it may take the lock itself, as the scrolled view case
    // does. Returns false when the gesture could not be made.
    std::function<bool(InputWindow*)> act;
    // Polled through Until under the lock, possibly many times, so it should just read the state.
    std::function<bool(InputWindow*)> reached;
};

// The cases share one window and run in order, so the state one leaves is the start of the next.
// The field holds "Beatles" when "x" is typed, for instance, and must then hold just "x".
TEST_F(QtInput, EachViewTakesThePersonsMouseAndKeys) {
    const InputCase cases[] = {
        {"a click on a button invokes it", [](InputWindow* w) { return QtClick(w, w->press); },
         [](InputWindow* w) { return w->Received(kPress); }},
        {"typing into a field changes its text and says so",
         [](InputWindow* w) { return QtType(w, w->field, "Beatles"); },
         [](InputWindow* w) {
             return std::string(w->field->Text()) == "Beatles" && w->Received(kTyped);
         }},
        {"Enter in a field invokes it",
         [](InputWindow* w) { return QtType(w, w->field, "x", true); },
         [](InputWindow* w) {
             return std::string(w->field->Text()) == "x" && w->Received(kEntered);
         }},
        {"a field emptied with the keyboard is empty",
         [](InputWindow* w) { return QtType(w, w->field, ""); },
         [](InputWindow* w) { return std::string(w->field->Text()).empty(); }},
        {"a click on a row selects it", [](InputWindow* w) { return QtClickRow(w, w->list, 3); },
         [](InputWindow* w) { return w->list->CurrentSelection() == 3 && w->Received(kSelected); }},
        {"a click on a row scrolled into view selects it",
         [](InputWindow* w) { return QtClickRow(w, w->list, 33); },
         [](InputWindow* w) { return w->list->CurrentSelection() == 33; }},
        {"a double click on a row invokes the list",
         [](InputWindow* w) { return QtClickRow(w, w->list, 5, true); },
         [](InputWindow* w) { return w->list->CurrentSelection() == 5 && w->Received(kInvoked); }},
        {"the down arrow in a list moves the selection",
         [](InputWindow* w) {
             // The key may be sent only once the model has row 7 selected. The case before left
             // row 5 selected, so an early Down could start from there and miss row 8. The lambda
             // captures nothing and so cannot call the fixture's Until.
             return QtClickRow(w, w->list, 7) && kits::qt::ProcessEventsUntil([&] {
                        bool at = false;
                        (void)kits::qt::ReadWindowLocked(
                            w, [&] { at = w->list->CurrentSelection() == 7; });
                        return at;
                    }) &&
                    QtKey(w, w->list, Qt::Key_Down);
         },
         [](InputWindow* w) { return w->list->CurrentSelection() == 8; }},
        {"a menu of the menu bar opened and its item clicked",
         [](InputWindow* w) { return QtPickFromMenuBar(w, w->bar, "File", "Open"); },
         [](InputWindow* w) { return w->Received(kOpen); }},
        {"an item of the menu bar itself clicked",
         [](InputWindow* w) { return QtClickMenuBarItem(w, w->bar, "Help"); },
         [](InputWindow* w) { return w->Received(kHelp); }},
        {"an item picked from a menu field's menu",
         [](InputWindow* w) { return QtPickFromMenuField(w, w->speed, "Fast"); },
         [](InputWindow* w) {
             return w->Received(kFast) && std::string(w->speed->MenuItem()->Label()) == "Fast";
         }},
        {"a click in a drawn view reaches its MouseDown where it was made",
         [](InputWindow* w) { return QtClickAt(w, w->pad, BPoint(20, 30)); },
         [](InputWindow* w) {
             // A count of exactly one also catches a click delivered twice. The vector is not
             // cleared between cases, which works because no other case clicks this view.
             return w->pad->downs.size() == 1 && w->pad->downs[0] == BPoint(20, 30);
         }},
        {"a click in a scrolled drawn view reaches it in its own coordinates",
         [](InputWindow* w) {
             // The window's thread is running, so the scroll position is changed under its lock,
             // which is released before the click is made.
             w->Lock();
             w->scrollBar->SetValue(300);
             w->Unlock();
             // The point is in the sheet's own coordinates. The sheet shows 181 units, so y = 320
             // is out of sight at first; scrolled by 300 it lies 20 units below the visible top.
             return QtClickAt(w, w->sheet, BPoint(10, 320));
         },
         [](InputWindow* w) {
             return w->sheet->downs.size() == 1 && w->sheet->downs[0] == BPoint(10, 320);
         }},
    };
    for (const InputCase& one : cases) {
        SCOPED_TRACE(one.name);
        window->Lock();
        // Without this, a message left from an earlier case could satisfy the next one. Enter's
        // case would still see old codes, for example.
        window->received.clear();
        window->Unlock();
        // A gesture that could not be made ends the test, while a result that did not arrive is
        // noted and the next case still runs.
        ASSERT_TRUE(one.act(window));
        EXPECT_TRUE(Until([&] { return one.reached(window); }));
    }
}

// A check box takes the value the person gives it with the mouse or the
// space bar and says so in its message; the program's own changes show on
// the screen and send nothing; a disabled one takes nothing.
TEST_F(QtInput, ACheckBoxTakesClicksAndTheSpaceBarAndShowsTheProgramsValue) {
    auto* box = qobject_cast<QCheckBox*>(kits::qt::MirrorWidget(window, window->tick));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "Open a window for each transfer");
    EXPECT_FALSE(box->isChecked());
    // Compares the whole history of sent values, so a lost or repeated message fails as well as a
    // wrong one. The model must also agree with the last value. The list passed in must not be
    // empty, because back() is read.
    const auto sent = [&](std::vector<int32> values) {
        return Until([&] {
            return window->tickValues == values &&
                   window->tick->Value() == (values.back() != 0 ? B_CONTROL_ON : B_CONTROL_OFF);
        });
    };

    ASSERT_TRUE(QtClick(window, window->tick));
    EXPECT_TRUE(sent({B_CONTROL_ON}));
    ASSERT_TRUE(QtClick(window, window->tick));
    EXPECT_TRUE(sent({B_CONTROL_ON, B_CONTROL_OFF}));
    ASSERT_TRUE(QtKey(window, window->tick, Qt::Key_Space));
    EXPECT_TRUE(sent({B_CONTROL_ON, B_CONTROL_OFF, B_CONTROL_ON}));
    EXPECT_TRUE(ProcessEventsUntil([&] { return box->isChecked(); }));

    // The program clears it: the screen follows, no message is sent.
    window->Lock();
    // Set under the lock from the test's thread, as a program would. The count of three at the end
    // shows that this change sent no message.
    window->tick->SetValue(B_CONTROL_OFF);
    window->Unlock();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !box->isChecked(); }));

    window->Lock();
    window->tick->SetEnabled(false);
    window->Unlock();
    // The click has to wait until the widget itself is disabled; sent sooner, it could still
    // toggle the box.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !box->isEnabled(); }));
    ASSERT_TRUE(QtClick(window, window->tick));
    ASSERT_TRUE(ProcessEventsUntil([&] { return kits::qt::IsWindowSynced(window); }));
    // Whatever reached the window (nothing should) was handled by the
    // time a message posted after it is.
    ASSERT_TRUE(QtClick(window, window->press));
    EXPECT_TRUE(Until([&] { return window->Received(kPress); }));
    window->Lock();
    // The three are on, off and on again from the two clicks and the space bar. Neither SetValue
    // nor the click on the disabled box added one.
    EXPECT_EQ(window->tickValues.size(), 3u);
    EXPECT_EQ(window->tick->Value(), B_CONTROL_OFF);
    window->Unlock();
    EXPECT_FALSE(box->isChecked());
}

// A scroll bar moves its target whichever way the person moves it: the
// knob dragged, a click in the track, the wheel.
TEST_F(QtInput, AScrollBarFollowsTheMouse) {
    QWidget* widget = kits::qt::MirrorWidget(window, window->scrollBar);
    auto* bar = qobject_cast<QScrollBar*>(widget);
    ASSERT_NE(bar, nullptr);
    // Reads the model, so it is called from inside Until, where the window is locked.
    const auto value = [&] { return window->scrollBar->Value(); };

    // The knob sits at the top: pressed there and dragged down.
    const QPoint knob(bar->width() / 2, B_V_SCROLL_BAR_WIDTH + 8);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, knob);
    QTest::mouseMove(bar, knob + QPoint(0, 40));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, knob + QPoint(0, 40));
    float dragged = 0;
    // The value starts at 0, so anything above it shows the drag arrived. The assignment keeps the
    // value read, and the click in the track must then exceed it.
    EXPECT_TRUE(Until([&] { return (dragged = value()) > 0; }));

    // A click in the track below the knob pages down.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(bar->width() / 2, bar->height() - 20));
    EXPECT_TRUE(Until([&] { return value() > dragged; }));
}

// A read-only text view takes no typing, neither on the screen nor in its
// model.
TEST_F(QtInput, AReadOnlyTextViewTakesNoTyping) {
    QWidget* widget = kits::qt::MirrorWidget(window, window->log);
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    // Text let through would add "typed", and a Backspace let through would remove a character, so
    // either would make the text differ from "line one".
    QTest::keyClicks(widget, "typed");
    QTest::keyClick(widget, Qt::Key_Backspace);
    ASSERT_TRUE(ProcessEventsUntil([&] { return kits::qt::IsWindowSynced(window); }));
    EXPECT_TRUE(Until([&] { return std::string(window->log->Text()) == "line one"; }));
    EXPECT_EQ(qobject_cast<QTextEdit*>(widget)->toPlainText().toStdString(), "line one");
}

// Typing and then a click, at once: the click is handled after the typed
// text reached the model, also while a worker holds the window.
TEST_F(QtInput, TypedTextReachesTheModelBeforeTheNextClick) {
    QWidget* container = kits::qt::MirrorWidget(window, window->field);
    // The mirror of a text control is a container with the line edit inside it. The null check
    // comes first because findChild is called on the container.
    auto* edit = container != nullptr ? container->findChild<QLineEdit*>() : nullptr;
    auto* button = qobject_cast<QPushButton*>(kits::qt::MirrorWidget(window, window->press));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(button, nullptr);
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "window held by a worker" : "window free");
        const std::string text = busy ? "held" : "free";
        // Shared with the worker by reference, so these are atomic and must outlive it; the join
        // below sees to that.
        std::atomic<bool> release{false};
        std::atomic<bool> holding{false};
        std::thread worker;
        if (busy) {
            worker = std::thread([&] {
                window->Lock();
                holding = true;
                while (!release)
                    std::this_thread::yield();
                window->Unlock();
            });
            // Typing starts once the worker really has the lock. From here until release is set,
            // this thread must not lock the window, or both would wait for ever.
            while (!holding)
                std::this_thread::yield();
        }
        // Selects the old text so the typing replaces it: "old" becomes "free" in the first round,
        // and "free" becomes "held" in the second.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromStdString(text));
        // Sent straight after the keys with no wait between, since the order of the two is what is
        // tested.
        QTest::mouseClick(button, Qt::LeftButton);
        // Lets Qt handle what is pending while the worker still holds the window, before the lock
        // is given up.
        QCoreApplication::processEvents();
        release = true;
        if (worker.joinable())
            worker.join();
        EXPECT_TRUE(Until([&] { return !window->fieldAtPress.empty(); }));
        window->Lock();
        const std::vector<std::string> seen = window->fieldAtPress;
        // Copied and cleared under one lock, so the next round starts empty and its count of one
        // stays exact.
        window->fieldAtPress.clear();
        window->Unlock();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], text);
    }
}

} // namespace
