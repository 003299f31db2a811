#pragma once

// What a person does with the mouse and the keyboard, sent as Qt's own
// events (QTest) to the widgets that show a window's views, so that the
// renderer's whole input path runs: Qt's event, the widget's handler, the
// message to the window. On the main thread, holding no lock of the window.
// Each returns false when the window or the view is not shown.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest/QTest>

#include "kits/interface/ListView.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/View.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/Screenshot.h"

namespace testing_support {

// How long the functions below wait for a window to show its latest model
// before they give up (and return false). A caller inside a call queued to
// the main thread sets it to zero and waits from its own thread instead:
// a wait nested there may not see the window's next copy.
inline std::chrono::milliseconds& QtInputWait() {
    static std::chrono::milliseconds wait = std::chrono::seconds(10);
    return wait;
}

inline QWidget* ShownMirror(BWindow* window, BView* view) {
    return kits::qt::MirrorWidget(window, view, QtInputWait());
}

// The label of a Qt action as the menu shows it, without its shortcut.
inline QString ActionLabel(const QAction* action) {
    return action->text().section('\t', 0, 0);
}

inline QAction* FindAction(QWidget* menu, const char* label) {
    for (QAction* action : menu->actions()) {
        if (ActionLabel(action) == QString::fromUtf8(label))
            return action;
    }
    return nullptr;
}

// A left click in the middle of the widget that shows view: a button; on
// a check box, on its box.
inline bool QtClick(BWindow* window, BView* view) {
    QWidget* widget = ShownMirror(window, view);
    if (widget == nullptr)
        return false;
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
        return true;
    }
    auto* button = qobject_cast<QPushButton*>(widget);
    QTest::mouseClick(button != nullptr ? button : widget, Qt::LeftButton);
    return true;
}

// A left click at where (the view's own coordinates) in a view that draws
// itself.
inline bool QtClickAt(BWindow* window, BView* view, BPoint where) {
    QWidget* widget = ShownMirror(window, view);
    BRect bounds;
    if (widget == nullptr || !kits::qt::ReadWindowLocked(window, [&] { bounds = view->Bounds(); }))
        return false;
    QTest::mouseClick(
        widget, Qt::LeftButton, Qt::NoModifier,
        QPoint(static_cast<int>(where.x - bounds.left), static_cast<int>(where.y - bounds.top)));
    return true;
}

// Selects all of a text field's entry with the keyboard and types text over
// it (deletes it, for an empty text); then Enter when enter is set.
inline bool QtType(BWindow* window, BTextControl* control, const std::string& text,
                   bool enter = false) {
    QWidget* widget = ShownMirror(window, control);
    auto* edit = widget != nullptr ? widget->findChild<QLineEdit*>() : nullptr;
    if (edit == nullptr)
        return false;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.empty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, QString::fromUtf8(text.c_str()));
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
    return true;
}

// A click, or a double click when twice is set, on row of list, after the
// list was scrolled (as a person scrolls it) so that the row shows.
inline bool QtClickRow(BWindow* window, BListView* list, int32 row, bool twice = false) {
    auto* area = qobject_cast<QAbstractScrollArea*>(ShownMirror(window, list));
    BRect frame;
    if (area == nullptr ||
        !kits::qt::ReadWindowLocked(window, [&] { frame = list->ItemFrame(row); }) ||
        !frame.IsValid())
        return false;
    QScrollBar* bar = area->verticalScrollBar();
    const int top = static_cast<int>(frame.top);
    const int bottom = static_cast<int>(frame.bottom);
    const int shown = area->viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom >= bar->value() + shown)
        bar->setValue(bottom - shown + 1);
    const QPoint where(std::min(10, area->viewport()->width() / 2),
                       (top + bottom) / 2 - bar->value());
    if (twice)
        QTest::mouseDClick(area->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    else
        QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    return true;
}

// A key pressed and released in the widget that shows view.
inline bool QtKey(BWindow* window, BView* view, Qt::Key key,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* widget = ShownMirror(window, view);
    if (widget == nullptr)
        return false;
    QTest::keyClick(widget, key, modifiers);
    return true;
}

// Clicks the item labelled label in the popup menu that is open now (or
// opens within a few seconds); false when none opened or it has no such item.
inline bool ClickInOpenMenu(const char* label) {
    QMenu* menu = nullptr;
    (void)kits::qt::ProcessEventsUntil(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr && menu->isVisible();
        },
        std::chrono::seconds(5));
    QAction* action = menu != nullptr ? FindAction(menu, label) : nullptr;
    if (action == nullptr) {
        if (menu != nullptr)
            menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    return true;
}

// Opens the menu titled menu of a menu bar with a click on its title and
// clicks its item labelled item.
inline bool QtPickFromMenuBar(BWindow* window, BMenuBar* bar, const char* menu, const char* item) {
    auto* qbar = qobject_cast<QMenuBar*>(ShownMirror(window, bar));
    QAction* title = qbar != nullptr ? FindAction(qbar, menu) : nullptr;
    if (title == nullptr)
        return false;
    QTest::mouseClick(qbar, Qt::LeftButton, Qt::NoModifier, qbar->actionGeometry(title).center());
    return ClickInOpenMenu(item);
}

// Clicks the item labelled item that sits on a menu bar itself.
inline bool QtClickMenuBarItem(BWindow* window, BMenuBar* bar, const char* item) {
    auto* qbar = qobject_cast<QMenuBar*>(ShownMirror(window, bar));
    QAction* action = qbar != nullptr ? FindAction(qbar, item) : nullptr;
    if (action == nullptr)
        return false;
    QTest::mouseClick(qbar, Qt::LeftButton, Qt::NoModifier, qbar->actionGeometry(action).center());
    return true;
}

// Clicks a menu field's button and, in the menu that opens, the item
// labelled item. The button's menu runs its own event loop until it
// closes, so the item is clicked from within it.
inline bool QtPickFromMenuField(BWindow* window, BMenuField* field, const char* item) {
    QWidget* widget = ShownMirror(window, field);
    auto* button = widget != nullptr ? widget->findChild<QPushButton*>() : nullptr;
    if (button == nullptr)
        return false;
    auto clicked = std::make_shared<bool>(false);
    const std::string label = item;
    QTimer::singleShot(0, button, [clicked, label] { *clicked = ClickInOpenMenu(label.c_str()); });
    QTest::mouseClick(button, Qt::LeftButton);
    (void)kits::qt::ProcessEventsUntil([&] { return *clicked; }, std::chrono::seconds(5));
    return *clicked;
}

} // namespace testing_support
