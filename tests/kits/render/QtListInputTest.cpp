/*
 * Drives a multiple selection list with hand-built Qt mouse and key events and checks the
 * selection, the invocation and the right click menu. Events go straight to the widgets on the
 * test's thread. The window's thread handles the resulting messages, noting the selected rows in
 * invoked or got. The test polls for each result while Qt's events are processed. The list is read
 * under the window's lock, the two vectors under a mutex. It is one long test in which each step
 * starts from the selection the step before left.
 */
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/StringItem.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/QtTeardown.h"

namespace {

using kits::qt::ProcessEventsUntil;

constexpr uint32 kInvoked = 'tINV';
constexpr uint32 kGet = 'tGET';

class RowsWindow : public BWindow {
public:
    RowsWindow()
        : BWindow(BRect(100, 100, 499, 399), "Rows", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  0) {
        list = new BListView(BRect(0, 0, 399, 299), "rows", B_MULTIPLE_SELECTION_LIST);
        for (int i = 0; i < 10; i++)
            list->AddItem(new BStringItem(("row " + std::to_string(i)).c_str()));
        list->SetInvocationMessage(new BMessage(kInvoked));
        auto* menu = new BPopUpMenu("rows", false, false);
        menu->AddItem(new BMenuItem("Get", new BMessage(kGet)));
        menu->AddItem(new BMenuItem("Copy Name", new BMessage('tCPY')));
        list->SetContextMenu(menu);
        AddChild(list);
    }
    ~RowsWindow() override {
        // Removes the first row until the empty list returns null. The int32 makes it plain that 0
        // is an index and not a null item pointer.
        while (BListItem* item = list->RemoveItem(int32(0)))
            delete item;
    }

    void MessageReceived(BMessage* message) override {
        if (message->what != kInvoked && message->what != kGet) {
            BWindow::MessageReceived(message);
            return;
        }
        std::vector<int32> rows;
        // CurrentSelection(i) gives the i-th selected row and a negative number past the last.
        // With rows 2 and 3 selected it yields 2, 3 and then stops.
        for (int32 i = 0, row; (row = list->CurrentSelection(i)) >= 0; i++)
            rows.push_back(row);
        // Taken after the rows are collected and held just for the append, so the test can look at
        // the vectors without locking the window.
        std::lock_guard<std::mutex> hold(mutex);
        (message->what == kGet ? got : invoked).push_back(rows);
    }

    std::vector<int32> Selected() {
        // Called from the test's thread, so it needs the window's lock while it walks the
        // selection.
        Lock();
        std::vector<int32> rows;
        for (int32 i = 0, row; (row = list->CurrentSelection(i)) >= 0; i++)
            rows.push_back(row);
        Unlock();
        return rows;
    }
    // The middle of row index, in the list widget's viewport.
    QPoint RowCenter(int32 index) {
        Lock();
        const BRect frame = list->ItemFrame(index);
        Unlock();
        // The row's frame is in the list's coordinates, which match the viewport's while the list
        // is not scrolled.
        return QPoint(40, static_cast<int>((frame.top + frame.bottom) / 2));
    }

    BListView* list;
    std::mutex mutex;
    std::vector<std::vector<int32>> invoked;
    std::vector<std::vector<int32>> got;
};

void Click(QWidget* target, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers keys = {}) {
    const QPointF global = target->mapToGlobal(QPointF(at));
    // The last two arguments before the modifiers are the button that changed and the buttons now
    // held. A press therefore names the button twice, and a release ends with none held. sendEvent
    // returns after the widget has handled the event.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, button, button, keys);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, button, Qt::NoButton,
                        keys);
    QApplication::sendEvent(target, &release);
}

void DoubleClick(QWidget* target, QPoint at) {
    // Qt delivers a double click as press, release, double click, release, so an ordinary click
    // comes first.
    Click(target, at, Qt::LeftButton);
    const QPointF global = target->mapToGlobal(QPointF(at));
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), global, Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(target, &twice);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(target, &release);
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers keys = {}, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, keys, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, keys, text);
    QApplication::sendEvent(target, &release);
}

TEST(QtListInput, MouseAndKeysSelectManyRowsAndTheRightClickMenuActsOnThem) {
    auto* window = new RowsWindow();
    window->Show();
    BMessenger messenger(window);
    QWidget* widget = kits::qt::ViewWidget(window->list);
    auto* area = dynamic_cast<QAbstractScrollArea*>(widget);
    ASSERT_NE(area, nullptr);
    // Mouse events go to the viewport, where the rows are drawn, and keys go to the scroll area
    // itself.
    QWidget* rows = area->viewport();
    using Rows = std::vector<int32>;
    auto selectedBecomes = [&](const Rows& wanted) {
        return ProcessEventsUntil([&] { return window->Selected() == wanted; });
    };

    Click(rows, window->RowCenter(1), Qt::LeftButton);
    ASSERT_TRUE(selectedBecomes({1}));
    // Shift extends from row 1, clicked just before, to row 4.
    Click(rows, window->RowCenter(4), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(selectedBecomes({1, 2, 3, 4}));
    Click(rows, window->RowCenter(7), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(selectedBecomes({1, 2, 3, 4, 7}));
    // Control on a selected row takes it out of the selection, but the row still becomes the
    // starting point for the next key.
    Click(rows, window->RowCenter(2), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(selectedBecomes({1, 3, 4, 7}));
    // Extends from row 2, the last one clicked, down to row 3. The new range replaces the old
    // selection, so rows 1, 4 and 7 drop out.
    Key(area, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(selectedBecomes({2, 3}));

    // Enter invokes the list with every selected row.
    Key(area, Qt::Key_Return);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        std::lock_guard<std::mutex> hold(window->mutex);
        return window->invoked.size() == 1;
    }));
    EXPECT_EQ(window->invoked[0], (Rows{2, 3}));

    Key(area, Qt::Key_A, Qt::ControlModifier, "a");
    ASSERT_TRUE(selectedBecomes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // A right click on a selected row keeps the selection and pops up the
    // menu; a click on its Get item posts Get.
    Click(rows, window->RowCenter(5), Qt::RightButton);
    QMenu* menu = nullptr;
    // The menu opens some time after the click, so its items are looked up once the popup is
    // visible.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr && menu->isVisible();
    }));
    QAction* get = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Get")
            get = action;
    }
    ASSERT_NE(get, nullptr);
    Click(menu, menu->actionGeometry(get).center(), Qt::LeftButton);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        std::lock_guard<std::mutex> hold(window->mutex);
        return window->got.size() == 1;
    }));
    // All ten rows were selected before the right click, so ten here shows that it did not narrow
    // the selection to row 5.
    EXPECT_EQ(window->got[0].size(), 10u);

    // On a row outside the selection, it becomes the selection.
    Click(rows, window->RowCenter(1), Qt::LeftButton);
    // Narrows the selection first, so that row 8 is outside it for the right click.
    ASSERT_TRUE(selectedBecomes({1}));
    Click(rows, window->RowCenter(8), Qt::RightButton);
    ASSERT_TRUE(selectedBecomes({8}));
    ASSERT_TRUE(ProcessEventsUntil([&] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return shown != nullptr && shown->isVisible();
    }));
    // Closes the menu without picking an item before the list is clicked again.
    Key(QApplication::activePopupWidget(), Qt::Key_Escape);

    // A double click on a row invokes it.
    DoubleClick(rows, window->RowCenter(6));
    ASSERT_TRUE(ProcessEventsUntil([&] {
        std::lock_guard<std::mutex> hold(window->mutex);
        // The first entry came from Enter, so the double click must add exactly one more.
        return window->invoked.size() == 2;
    }));
    EXPECT_EQ(window->invoked[1], (Rows{6}));

    testing_support::QuitShownWindow(window, messenger);
}

} // namespace
