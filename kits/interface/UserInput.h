#pragma once

#include <string>
#include <vector>

#include "kits/interface/Point.h"
#include "kits/support/SupportDefs.h"

class BControl;
class BListView;
class BMenuItem;
class BTextControl;
class BView;
class BWindow;

// What the user does on the screen, turned into the window model's input.
// The renderers produce these; tests call them to drive windows. Each
// posts a message to the window's looper (or, for typing, changes the
// model under the window's lock as the renderer does), so the window's
// handlers run on the window's own thread. The caller must not hold the
// window's lock. Each returns B_OK, or an error when the window is gone.
namespace kits {

// Messages the renderer posts to a window. "view" (int64) is a view's
// Token(); "item" (int64) a menu item's Token().
enum : uint32 {
    // A button press, Enter in an entry: "view"; a click on a check box
    // also "value" (int32), the value it showed after the click (without
    // it, the check box takes its other value).
    USER_INVOKE = '_uIv',
    // A click on a list row: "view", "index" or "y", "modifiers" (int32,
    // B_SHIFT_KEY and B_COMMAND_KEY as held).
    USER_SELECT_ROW = '_uSr',
    USER_INVOKE_ROW = '_uIr',       // a double click on a list row: "view", "index" or "y"
    USER_MOVE_SELECTION = '_uMs',   // arrow keys in a list: "view", "delta", "modifiers"
    USER_SELECT_ALL = '_uSa',       // Control+A in a list: "view"
    USER_INVOKE_SELECTION = '_uIs', // Enter in a list: "view"
    // A right click in a list: "view", "index" or "y", and "x".
    USER_CONTEXT_ROW = '_uCr',
    USER_PICK = '_uPk',         // a menu item chosen: "item"
    USER_TEXT_CHANGED = '_uTc', // typing changed an entry: "view"
    USER_MOUSE_DOWN = '_uMd',   // a press in a drawn view: "view", "where_x", "where_y"
    USER_MOUSE_MOVED = '_uMm',  // a move with the button held: the same fields
    USER_MOUSE_UP = '_uMu',     // the button let go: the same fields
    // A key the view does not handle itself: "view", "bytes"; without
    // "view" a key no view took (Escape), for the window's MessageReceived.
    USER_KEY_DOWN = '_uKd',
};

// A click on a button (or any control): invokes it on the window's thread;
// a check box takes its other value first.
status_t SimulateClick(BControl* control);
// Replaces the text of the entry as typing would (model updated under the
// lock, then the modification message sent); pressEnter then invokes it.
status_t SimulateTyping(BTextControl* control, const char* text, bool pressEnter = false);
// A click on row index of list with modifiers held (B_SHIFT_KEY,
// B_COMMAND_KEY): BListView::ClickRow on the window's thread.
status_t SimulateSelectRow(BListView* list, int32 index, uint32 modifiers = 0);
// A double click on row index: selects it (unless it is part of the
// selection already) and invokes the list.
status_t SimulateInvokeRow(BListView* list, int32 index);
// Enter in the list: invokes it with its selection, when it has one.
status_t SimulateInvokeSelection(BListView* list);
// Control+A in the list.
status_t SimulateSelectAll(BListView* list);
// The arrow keys: delta rows up (negative) or down, modifiers held.
status_t SimulateMoveSelection(BListView* list, int32 delta, uint32 modifiers = 0);
// A right click on row index: selects it unless it is selected, and opens
// the list's context menu; pick an item of it with SimulatePick.
status_t SimulateContextClick(BListView* list, int32 index);
// A press of the mouse button at where (the view's own coordinates) in a
// view that draws itself: calls its MouseDown on the window's thread.
status_t SimulateMouseDown(BView* view, BPoint where);
// With the button pressed in view: a move to where, and the button let go
// at where (MouseMoved, MouseUp on the window's thread).
status_t SimulateMouseMoved(BView* view, BPoint where);
status_t SimulateMouseUp(BView* view, BPoint where);
// A key pressed in view (bytes as KeyDown gets them): calls its KeyDown on
// the window's thread.
status_t SimulateKeyDown(BView* view, const char* bytes);
// A key that no view of window takes (Escape): reaches its MessageReceived.
status_t SimulateKeyDown(BWindow* window, const char* bytes);
// Choosing a menu item: marks it in a radio menu (a menu field's label
// follows) and sends its message.
status_t SimulatePick(BMenuItem* item);
// The close box: posts B_QUIT_REQUESTED.
status_t SimulateClose(BWindow* window);
// The user resizing the window to width by height (as Bounds() measures).
status_t SimulateResize(BWindow* window, float width, float height);
// Files or folders dropped from the file manager: B_SIMPLE_DATA with one
// "refs" entry_ref per path and the drop point (window coordinates) as the
// floats "_drop_point_x" and "_drop_point_y".
status_t SimulateDrop(BWindow* window, const std::vector<std::string>& paths,
                      BPoint where = BPoint(0, 0));

} // namespace kits
