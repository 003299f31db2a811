#include "kits/interface/UserInput.h"

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/interface/Control.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/Window.h"
#include "kits/storage/Entry.h"

namespace {

status_t PostViewAction(BView* view, uint32 what, int32 index = -1) {
    if (view == nullptr || view->Window() == nullptr)
        return B_BAD_VALUE;
    BMessage message(what);
    message.AddInt64("view", static_cast<int64>(view->Token()));
    if (index >= 0 || what == kits::USER_SELECT_ROW || what == kits::USER_CONTEXT_ROW)
        message.AddInt32("index", index);
    return view->Window()->PostMessage(&message);
}

} // namespace

status_t kits::SimulateClick(BControl* control) {
    return PostViewAction(control, USER_INVOKE);
}

status_t kits::SimulateTyping(BTextControl* control, const char* text, bool pressEnter) {
    if (control == nullptr || control->Window() == nullptr)
        return B_BAD_VALUE;
    BWindow* window = control->Window();
    if (!window->Lock())
        return B_BAD_VALUE;
    control->SetText(text);
    window->Unlock();
    status_t status = PostViewAction(control, USER_TEXT_CHANGED);
    if (status == B_OK && pressEnter)
        status = PostViewAction(control, USER_INVOKE);
    return status;
}

status_t kits::SimulateSelectRow(BListView* list, int32 index, uint32 modifiers) {
    if (list == nullptr || list->Window() == nullptr)
        return B_BAD_VALUE;
    BMessage message(USER_SELECT_ROW);
    message.AddInt64("view", static_cast<int64>(list->Token()));
    message.AddInt32("index", index);
    message.AddInt32("modifiers", static_cast<int32>(modifiers));
    return list->Window()->PostMessage(&message);
}

status_t kits::SimulateInvokeRow(BListView* list, int32 index) {
    return PostViewAction(list, USER_INVOKE_ROW, index);
}

status_t kits::SimulateInvokeSelection(BListView* list) {
    return PostViewAction(list, USER_INVOKE_SELECTION);
}

status_t kits::SimulateSelectAll(BListView* list) {
    return PostViewAction(list, USER_SELECT_ALL);
}

status_t kits::SimulateMoveSelection(BListView* list, int32 delta, uint32 modifiers) {
    if (list == nullptr || list->Window() == nullptr)
        return B_BAD_VALUE;
    BMessage message(USER_MOVE_SELECTION);
    message.AddInt64("view", static_cast<int64>(list->Token()));
    message.AddInt32("delta", delta);
    message.AddInt32("modifiers", static_cast<int32>(modifiers));
    return list->Window()->PostMessage(&message);
}

status_t kits::SimulateContextClick(BListView* list, int32 index) {
    return PostViewAction(list, USER_CONTEXT_ROW, index);
}

namespace {

status_t PostMouse(uint32 what, BView* view, BPoint where) {
    if (view == nullptr || view->Window() == nullptr)
        return B_BAD_VALUE;
    BMessage message(what);
    message.AddInt64("view", static_cast<int64>(view->Token()));
    message.AddFloat("where_x", where.x);
    message.AddFloat("where_y", where.y);
    return view->Window()->PostMessage(&message);
}

} // namespace

status_t kits::SimulateMouseMoved(BView* view, BPoint where) {
    return PostMouse(USER_MOUSE_MOVED, view, where);
}

status_t kits::SimulateMouseUp(BView* view, BPoint where) {
    return PostMouse(USER_MOUSE_UP, view, where);
}

status_t kits::SimulateKeyDown(BView* view, const char* bytes) {
    if (view == nullptr || view->Window() == nullptr || bytes == nullptr)
        return B_BAD_VALUE;
    BMessage message(USER_KEY_DOWN);
    message.AddInt64("view", static_cast<int64>(view->Token()));
    message.AddString("bytes", bytes);
    return view->Window()->PostMessage(&message);
}

status_t kits::SimulateKeyDown(BWindow* window, const char* bytes) {
    if (window == nullptr || bytes == nullptr)
        return B_BAD_VALUE;
    BMessage message(USER_KEY_DOWN);
    message.AddString("bytes", bytes);
    return window->PostMessage(&message);
}

status_t kits::SimulateMouseDown(BView* view, BPoint where) {
    if (view == nullptr || view->Window() == nullptr)
        return B_BAD_VALUE;
    BMessage message(USER_MOUSE_DOWN);
    message.AddInt64("view", static_cast<int64>(view->Token()));
    message.AddFloat("where_x", where.x);
    message.AddFloat("where_y", where.y);
    return view->Window()->PostMessage(&message);
}

status_t kits::SimulatePick(BMenuItem* item) {
    if (item == nullptr || item->Window() == nullptr)
        return B_BAD_VALUE;
    BMessage message(USER_PICK);
    message.AddInt64("item", static_cast<int64>(item->Token()));
    return item->Window()->PostMessage(&message);
}

status_t kits::SimulateClose(BWindow* window) {
    if (window == nullptr)
        return B_BAD_VALUE;
    return window->PostMessage(B_QUIT_REQUESTED);
}

status_t kits::SimulateResize(BWindow* window, float width, float height) {
    if (window == nullptr)
        return B_BAD_VALUE;
    BMessage message(B_WINDOW_RESIZED);
    message.AddFloat("width", width);
    message.AddFloat("height", height);
    return window->PostMessage(&message);
}

status_t kits::SimulateDrop(BWindow* window, const std::vector<std::string>& paths, BPoint where) {
    if (window == nullptr)
        return B_BAD_VALUE;
    BMessage message(B_SIMPLE_DATA);
    for (const std::string& path : paths) {
        entry_ref ref;
        if (get_ref_for_path(path.c_str(), &ref) == B_OK)
            message.AddRef("refs", &ref);
    }
    message.AddFloat("_drop_point_x", where.x);
    message.AddFloat("_drop_point_y", where.y);
    return window->PostMessage(&message);
}
