#include "kits/interface/Window.h"

#include <algorithm>
#include <cstring>

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/interface/CheckBox.h"
#include "kits/interface/Control.h"
#include "kits/interface/ListView.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/Renderer.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/View.h"

namespace {

BView* FindByToken(BView* view, uint64 token) {
    if (view->Token() == token)
        return view;
    for (int32 i = 0; i < view->CountChildren(); i++) {
        if (BView* found = FindByToken(view->ChildAt(i), token))
            return found;
    }
    return nullptr;
}

BMenuItem* FindItemInMenu(BMenu* menu, uint64 token) {
    if (menu == nullptr)
        return nullptr;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        if (item->Token() == token)
            return item;
        if (BMenuItem* found = FindItemInMenu(item->Submenu(), token))
            return found;
    }
    return nullptr;
}

BMenuItem* FindItemInViews(BView* view, uint64 token) {
    if (auto* menu = dynamic_cast<BMenu*>(view)) {
        if (BMenuItem* found = FindItemInMenu(menu, token))
            return found;
    }
    if (auto* field = dynamic_cast<BMenuField*>(view)) {
        if (BMenuItem* found = FindItemInMenu(field->Menu(), token))
            return found;
    }
    if (auto* list = dynamic_cast<BListView*>(view); list != nullptr && list->ContextMenu()) {
        if (BMenuItem* found = FindItemInMenu(list->ContextMenu(), token))
            return found;
    }
    for (int32 i = 0; i < view->CountChildren(); i++) {
        if (BMenuItem* found = FindItemInViews(view->ChildAt(i), token))
            return found;
    }
    return nullptr;
}

window_look LookFor(window_type type) {
    switch (type) {
    case B_MODAL_WINDOW:
        return B_MODAL_WINDOW_LOOK;
    case B_DOCUMENT_WINDOW:
        return B_DOCUMENT_WINDOW_LOOK;
    case B_BORDERED_WINDOW:
        return B_BORDERED_WINDOW_LOOK;
    case B_FLOATING_WINDOW:
        return B_FLOATING_WINDOW_LOOK;
    default:
        return B_TITLED_WINDOW_LOOK;
    }
}

window_feel FeelFor(window_type type) {
    switch (type) {
    case B_MODAL_WINDOW:
        return B_MODAL_APP_WINDOW_FEEL;
    case B_FLOATING_WINDOW:
        return B_FLOATING_APP_WINDOW_FEEL;
    default:
        return B_NORMAL_WINDOW_FEEL;
    }
}

} // namespace

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
    : BLooper(title, B_DISPLAY_PRIORITY), title_(title != nullptr ? title : ""), frame_(frame),
      look_(look), feel_(feel), flags_(flags), workspace_(workspace) {
    Init();
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BWindow(frame, title, LookFor(type), FeelFor(type), flags, workspace) {}

void BWindow::Init() {
    Lock();
    top_ = new BView(Bounds(), "_top_", B_FOLLOW_ALL, 0);
    top_->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    top_->AttachTo(this);
    Unlock();
    peer_ = kits::CurrentRenderer().CreatePeer(this);
}

BWindow::~BWindow() {
    if (peer_ != nullptr)
        peer_->Detach();
    const bool locked = Lock();
    // Views leave the looper's handler list before the looper goes.
    top_->DetachFrom();
    delete top_;
    top_ = nullptr;
    if (locked)
        Unlock();
}

void BWindow::Show() {
    Lock();
    if (hideCount_ > 0)
        hideCount_--;
    active_ = hideCount_ == 0;
    ModelChanged();
    const bool start = !started_;
    started_ = true;
    Unlock();
    if (start)
        Run();
}

void BWindow::Hide() {
    Lock();
    hideCount_++;
    active_ = false;
    ModelChanged();
    Unlock();
}

bool BWindow::IsHidden() const {
    return hideCount_ > 0;
}

void BWindow::Activate(bool active) {
    active_ = active;
    ModelChanged();
}

void BWindow::Minimize(bool minimize) {
    if (minimize)
        Hide();
    else
        Show();
}

BRect BWindow::Frame() const {
    return frame_;
}

BRect BWindow::Bounds() const {
    return BRect(0, 0, frame_.Width(), frame_.Height());
}

void BWindow::MoveTo(BPoint where) {
    if (where == frame_.LeftTop())
        return;
    frame_.OffsetTo(where);
    ModelChanged();
}

void BWindow::MoveBy(float dx, float dy) {
    MoveTo(BPoint(frame_.left + dx, frame_.top + dy));
}

void BWindow::ResizeTo(float width, float height) {
    width = std::clamp(width, minWidth_, maxWidth_);
    height = std::clamp(height, minHeight_, maxHeight_);
    if (width == frame_.Width() && height == frame_.Height())
        return;
    frame_.right = frame_.left + width;
    frame_.bottom = frame_.top + height;
    top_->ResizeTo(width, height);
    ModelChanged();
    FrameResized(width, height);
}

void BWindow::ResizeBy(float dx, float dy) {
    ResizeTo(frame_.Width() + dx, frame_.Height() + dy);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
    minWidth_ = minWidth;
    maxWidth_ = maxWidth;
    minHeight_ = minHeight;
    maxHeight_ = maxHeight;
    ModelChanged();
}

void BWindow::SetTitle(const char* title) {
    title_ = title != nullptr ? title : "";
    ModelChanged();
}

status_t BWindow::SetFlags(uint32 flags) {
    flags_ = flags;
    ModelChanged();
    return B_OK;
}

void BWindow::AddChild(BView* child, BView* before) {
    top_->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child) {
    return top_->RemoveChild(child);
}

int32 BWindow::CountChildren() const {
    return top_->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const {
    return top_->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const {
    return top_->FindView(name);
}

BView* BWindow::CurrentFocus() const {
    return focus_;
}

void BWindow::Quit() {
    // The native window goes at once; the model goes with the looper.
    if (peer_ != nullptr)
        peer_->Detach();
    BLooper::Quit();
}

bool BWindow::QuitRequested() {
    return true;
}

void BWindow::MessageReceived(BMessage* message) {
    BLooper::MessageReceived(message);
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
    switch (message->what) {
    case kits::USER_INVOKE:
    case kits::USER_SELECT_ROW:
    case kits::USER_INVOKE_ROW:
    case kits::USER_MOVE_SELECTION:
    case kits::USER_PICK:
    case kits::USER_TEXT_CHANGED:
    case kits::USER_MOUSE_DOWN:
    case kits::USER_SELECT_ALL:
    case kits::USER_CONTEXT_ROW:
    case kits::USER_INVOKE_SELECTION:
    case kits::USER_MOUSE_MOVED:
    case kits::USER_MOUSE_UP:
    case kits::USER_KEY_DOWN:
        HandleUserAction(message);
        return;
    case B_WINDOW_RESIZED: {
        float width = 0;
        float height = 0;
        if (message->FindFloat("width", &width) == B_OK &&
            message->FindFloat("height", &height) == B_OK)
            ResizeTo(width, height);
        return;
    }
    case B_WINDOW_MOVED: {
        float x = 0;
        float y = 0;
        if (message->FindFloat("x", &x) == B_OK && message->FindFloat("y", &y) == B_OK) {
            MoveTo(BPoint(x, y));
            FrameMoved(BPoint(x, y));
        }
        return;
    }
    case kComeForward:
        if (IsHidden())
            Show();
        Activate();
        return;
    case B_WINDOW_ACTIVATED: {
        bool active = false;
        if (message->FindBool("active", &active) == B_OK) {
            active_ = active;
            WindowActivated(active);
        }
        return;
    }
    default:
        BLooper::DispatchMessage(message, handler);
    }
}

void BWindow::HandleUserAction(BMessage* message) {
    if (message->what == kits::USER_PICK) {
        int64 token = 0;
        if (message->FindInt64("item", &token) != B_OK)
            return;
        BMenuItem* item = FindMenuItemByToken(static_cast<uint64>(token));
        if (item != nullptr && item->IsEnabled() && item->Menu() != nullptr)
            item->Menu()->ItemChosen(item);
        return;
    }
    int64 token = 0;
    if (message->FindInt64("view", &token) != B_OK) {
        // A key no view took is the window's own.
        if (message->what == kits::USER_KEY_DOWN)
            MessageReceived(message);
        return;
    }
    BView* view = FindViewByToken(static_cast<uint64>(token));
    if (view == nullptr || view->IsHidden())
        return;
    int32 index = -1;
    message->FindInt32("index", &index);
    float y = 0;
    if (message->FindFloat("y", &y) == B_OK) {
        if (auto* list = dynamic_cast<BListView*>(view))
            index = list->IndexOf(BPoint(0, y));
    }
    switch (message->what) {
    case kits::USER_INVOKE:
        if (auto* box = dynamic_cast<BCheckBox*>(view)) {
            // The value the screen showed after the click, else the other one.
            int32 value = 0;
            if (message->FindInt32("value", &value) != B_OK)
                value = box->Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
            box->Clicked(value);
        } else if (auto* control = dynamic_cast<BControl*>(view);
                   control != nullptr && control->IsEnabled()) {
            control->Invoke();
        }
        break;
    case kits::USER_TEXT_CHANGED:
        if (auto* text = dynamic_cast<BTextControl*>(view);
            text != nullptr && text->ModificationMessage() != nullptr)
            text->Invoke(text->ModificationMessage());
        break;
    case kits::USER_MOUSE_DOWN: {
        BPoint where;
        if (message->FindFloat("where_x", &where.x) == B_OK &&
            message->FindFloat("where_y", &where.y) == B_OK)
            view->MouseDown(where);
        break;
    }
    case kits::USER_KEY_DOWN: {
        const char* bytes = nullptr;
        if (message->FindString("bytes", &bytes) == B_OK && bytes[0] != '\0')
            view->KeyDown(bytes, static_cast<int32>(std::strlen(bytes)));
        break;
    }
    case kits::USER_MOUSE_MOVED:
    case kits::USER_MOUSE_UP: {
        BPoint where;
        if (message->FindFloat("where_x", &where.x) != B_OK ||
            message->FindFloat("where_y", &where.y) != B_OK)
            break;
        if (message->what == kits::USER_MOUSE_UP)
            view->MouseUp(where);
        else
            view->MouseMoved(where, view->Bounds().Contains(where) ? B_INSIDE_VIEW : B_OUTSIDE_VIEW,
                             nullptr);
        break;
    }
    case kits::USER_SELECT_ROW:
        if (auto* list = dynamic_cast<BListView*>(view)) {
            int32 modifiers = 0;
            message->FindInt32("modifiers", &modifiers);
            list->ClickRow(index, static_cast<uint32>(modifiers));
        }
        break;
    case kits::USER_INVOKE_ROW:
        if (auto* list = dynamic_cast<BListView*>(view)) {
            if (index < 0 || index >= list->CountItems()) {
                list->DeselectAll();
                break;
            }
            // A double click on a row of the selection acts on all of it.
            if (!list->IsItemSelected(index))
                list->Select(index);
            list->Invoke();
        }
        break;
    case kits::USER_INVOKE_SELECTION:
        if (auto* list = dynamic_cast<BListView*>(view);
            list != nullptr && list->CurrentSelection() >= 0)
            list->Invoke();
        break;
    case kits::USER_SELECT_ALL:
        if (auto* list = dynamic_cast<BListView*>(view))
            list->SelectAll();
        break;
    case kits::USER_CONTEXT_ROW:
        if (auto* list = dynamic_cast<BListView*>(view)) {
            BPoint where = list->ItemFrame(index).LeftTop();
            message->FindFloat("x", &where.x);
            message->FindFloat("y", &where.y);
            list->OpenContextMenu(index, where);
        }
        break;
    case kits::USER_MOVE_SELECTION:
        if (auto* list = dynamic_cast<BListView*>(view)) {
            int32 delta = 0;
            int32 modifiers = 0;
            message->FindInt32("delta", &delta);
            message->FindInt32("modifiers", &modifiers);
            list->MoveSelection(delta, static_cast<uint32>(modifiers));
        }
        break;
    default:
        break;
    }
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}

void BWindow::ModelChanged() {
    changeCount_.fetch_add(1, std::memory_order_acq_rel);
    if (peer_ != nullptr)
        peer_->ModelChanged();
}

BView* BWindow::FindViewByToken(uint64 token) const {
    return top_ != nullptr ? FindByToken(top_, token) : nullptr;
}

BMenuItem* BWindow::FindMenuItemByToken(uint64 token) const {
    return top_ != nullptr ? FindItemInViews(top_, token) : nullptr;
}
