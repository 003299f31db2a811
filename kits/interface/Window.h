#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "kits/app/Looper.h"
#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

class BView;
class BMenuItem;
class BMessage;
namespace kits {
class WindowPeer;
}

enum window_look {
    B_BORDERED_WINDOW_LOOK = 20,
    B_NO_BORDER_WINDOW_LOOK = 19,
    B_TITLED_WINDOW_LOOK = 1,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel {
    B_NORMAL_WINDOW_FEEL = 0,
    B_MODAL_SUBSET_WINDOW_FEEL = 2,
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_MODAL_ALL_WINDOW_FEEL = 3,
    B_FLOATING_SUBSET_WINDOW_FEEL = 5,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_ALL_WINDOW_FEEL = 6,
};

enum window_type {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

// Window flags.
enum : uint32 {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_AVOID_FRONT = 0x00000080,
    B_AVOID_FOCUS = 0x00002000,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    B_OUTLINE_RESIZE = 0x00001000,
    B_NO_WORKSPACE_ACTIVATION = 0x00000100,
    B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

inline constexpr uint32 B_CURRENT_WORKSPACE = 0;
inline constexpr uint32 B_ALL_WORKSPACES = 0xffffffff;

// A window: a looper with a tree of views. Its thread starts at the first
// Show(); MessageReceived, QuitRequested and the other hooks run there.
// The view tree is guarded by the window's lock (Lock/Unlock of the looper).
//
// The close box, a user resize, a drop of files and every control's input
// arrive as messages on the window's thread. A window that quits is hidden
// and destroyed together with its views; BMessengers to it then fail.
class BWindow : public BLooper {
public:
    // Posted to a window by another thread, which then need not lock it (and
    // must not while it holds a lock the window may wait for): the window
    // shows itself when hidden and comes forward, on its own thread.
    static constexpr uint32 kComeForward = '_wCf';

    // frame is the content area in screen coordinates, inclusive.
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    // The first Show() starts the window's thread. Show and Hide nest.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    void Activate(bool active = true);
    bool IsActive() const { return active_; }
    void Minimize(bool minimize);

    // The content area in screen coordinates; Bounds is (0, 0, width, height).
    BRect Frame() const;
    BRect Bounds() const;
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy);
    // Applies the views' resizing modes and calls FrameResized.
    void ResizeTo(float width, float height);
    void ResizeBy(float dx, float dy);
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);

    void SetTitle(const char* title);
    const char* Title() const { return title_.c_str(); }
    window_look Look() const { return look_; }
    window_feel Feel() const { return feel_; }
    uint32 Flags() const { return flags_; }
    status_t SetFlags(uint32 flags);
    uint32 Workspaces() const { return workspace_; }

    // The top views.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    // Depth-first search of every view by name.
    BView* FindView(const char* name) const;
    BView* CurrentFocus() const;
    void UpdateIfNeeded() {}

    // Hides the window and destroys it with its views. Call it with the
    // window locked; from the window's own thread it does not return.
    void Quit() override;
    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    // Hooks, on the window's thread.
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void WindowActivated(bool active);

    // For the renderers and tests. The window's native peer (null when the
    // renderer keeps none).
    kits::WindowPeer* Peer() const { return peer_.get(); }
    // Grows with every change of the window or its views; the renderer
    // compares it with the count it last copied.
    uint64 ChangeCount() const { return changeCount_.load(std::memory_order_acquire); }
    // Called by every setter of the window and its views, window locked.
    void ModelChanged();
    // The view or menu item with this token, or null.
    BView* FindViewByToken(uint64 token) const;
    BMenuItem* FindMenuItemByToken(uint64 token) const;
    // The root of the view tree, the size of Bounds(); its children are the
    // window's top views.
    BView* TopView() const { return top_; }

private:
    void Init();
    void HandleUserAction(BMessage* message);

    std::string title_;
    BRect frame_;
    window_look look_;
    window_feel feel_;
    uint32 flags_;
    uint32 workspace_;
    BView* top_ = nullptr;
    int32 hideCount_ = 1;
    bool started_ = false;
    bool active_ = false;
    BView* focus_ = nullptr;
    float minWidth_ = 0;
    float maxWidth_ = 32768;
    float minHeight_ = 0;
    float maxHeight_ = 32768;
    std::atomic<uint64> changeCount_{0};
    std::unique_ptr<kits::WindowPeer> peer_;

    friend class BView;
};
