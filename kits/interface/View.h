#pragma once

#include <string>
#include <vector>

#include "kits/app/Handler.h"
#include "kits/interface/Font.h"
#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

class BWindow;
class BMessage;
namespace kits {
class DrawContext;
}

// Resizing modes: how a view's edges follow its parent's when the parent is
// resized. A view that follows left (or nothing) keeps its place; right
// moves with the parent's right edge; left and right stretches with it;
// centre keeps its centre at the same share of the parent's width.
// Vertical modes work the same way with top and bottom.
enum : uint32 {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = 0x0001,
    B_FOLLOW_RIGHT = 0x0002,
    B_FOLLOW_LEFT_RIGHT = 0x0003,
    B_FOLLOW_H_CENTER = 0x0004,
    B_FOLLOW_TOP = 0x0010,
    B_FOLLOW_BOTTOM = 0x0020,
    B_FOLLOW_TOP_BOTTOM = 0x0030,
    B_FOLLOW_V_CENTER = 0x0040,
    B_FOLLOW_ALL = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
    B_FOLLOW_ALL_SIDES = B_FOLLOW_ALL,
};

// Where the pointer is for MouseMoved.
enum : uint32 {
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

// View flags.
enum : uint32 {
    B_WILL_DRAW = 0x20000000,
    B_PULSE_NEEDED = 0x10000000,
    B_NAVIGABLE_JUMP = 0x08000000,
    B_FRAME_EVENTS = 0x04000000,
    B_NAVIGABLE = 0x02000000,
    B_SUBPIXEL_PRECISE = 0x01000000,
    B_DRAW_ON_CHILDREN = 0x00800000,
    B_INPUT_METHOD_AWARE = 0x00400000,
    B_FULL_UPDATE_ON_RESIZE = 0x80000000,
};

// A rectangle of a window with its own coordinate system, drawing and
// children. The view tree is a model guarded by the window's lock: once a
// view belongs to a window, every call on it is made with that window
// locked (BLooper::Lock), from any thread. Each change marks the window for
// the renderer, which copies it to the screen on its own thread.
//
// The drawing calls (FillRect, StrokeLine, DrawString, ...) only have an
// effect inside Draw (and a list item's DrawItem), which the renderer calls
// on its own thread while it holds the window's lock.
class BView : public BHandler {
public:
    // frame is in the parent's coordinates (the window's for a top view).
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    // Destroys the children too. Remove a view from its parent first.
    ~BView() override;

    // The tree.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    bool RemoveSelf();
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    // Depth-first search of the children and their descendants by name.
    BView* FindView(const char* name) const;
    BView* Parent() const { return parent_; }
    BWindow* Window() const { return window_; }

    // Geometry. Frame is in the parent's coordinates; Bounds in the view's
    // own, (0, 0) at its left top unless it was scrolled.
    BRect Frame() const;
    BRect Bounds() const;
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy);
    // Resizing applies the children's resizing modes and calls FrameResized.
    void ResizeTo(float width, float height);
    void ResizeBy(float dx, float dy);
    void ScrollTo(BPoint where);
    void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
    void ScrollBy(float dx, float dy);
    BPoint ConvertToParent(BPoint point) const;
    BPoint ConvertFromParent(BPoint point) const;
    BRect ConvertToParent(BRect rect) const;
    BRect ConvertFromParent(BRect rect) const;
    // Window coordinates.
    BPoint ConvertToWindow(BPoint point) const;
    BRect ConvertToWindow(BRect rect) const;

    uint32 ResizingMode() const { return resizingMode_; }
    void SetResizingMode(uint32 mode);
    uint32 Flags() const { return flags_; }
    void SetFlags(uint32 flags);

    void Hide();
    void Show();
    // True when this view or one of its parents is hidden.
    bool IsHidden() const;
    virtual void MakeFocus(bool focused = true);
    bool IsFocus() const;

    // Colours and font. The view colour fills the view before Draw.
    void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        SetViewColor(make_color(r, g, b, a));
    }
    rgb_color ViewColor() const { return viewColor_; }
    void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        SetHighColor(make_color(r, g, b, a));
    }
    rgb_color HighColor() const { return highColor_; }
    void SetLowColor(rgb_color color);
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        SetLowColor(make_color(r, g, b, a));
    }
    rgb_color LowColor() const { return lowColor_; }
    void SetDrawingMode(drawing_mode mode) { drawingMode_ = mode; }
    drawing_mode DrawingMode() const { return drawingMode_; }
    virtual void SetFont(const BFont* font, uint32 properties = B_FONT_ALL);
    void GetFont(BFont* font) const;
    void GetFontHeight(font_height* height) const;
    float StringWidth(const char* text) const;
    float StringWidth(const char* text, int32 length) const;

    // Drawing, in the view's own coordinates (see the class comment).
    void MovePenTo(BPoint where);
    void MovePenTo(float x, float y) { MovePenTo(BPoint(x, y)); }
    void MovePenBy(float dx, float dy);
    BPoint PenLocation() const { return penLocation_; }
    void FillRect(BRect rect, pattern fill = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern stroke = B_SOLID_HIGH);
    void StrokeLine(BPoint to, pattern stroke = B_SOLID_HIGH);
    void StrokeLine(BPoint from, BPoint to, pattern stroke = B_SOLID_HIGH);
    // Draws at the pen location (the baseline's left end) and moves the pen
    // to the end of the text.
    void DrawString(const char* text);
    void DrawString(const char* text, BPoint where);
    void DrawString(const char* text, int32 length, BPoint where);

    // Asks the renderer to draw the view again.
    void Invalidate();
    void Invalidate(BRect rect);
    void Sync() const {}
    void Flush() const {}

    // Hooks.
    // Runs on the renderer's thread with the window locked.
    virtual void Draw(BRect updateRect);
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void Pulse();
    // A press of the primary mouse button inside the view; where is in the
    // view's own coordinates. Runs on the window's thread.
    virtual void MouseDown(BPoint where);
    // The pointer moved while the button pressed in the view is held (where
    // may then lie outside the view; transit says), and the button went up.
    // Both run on the window's thread.
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void MouseUp(BPoint where);
    // A key pressed while the view has the keyboard: its character as
    // UTF-8 bytes (B_DELETE for the Delete key). Runs on the window's thread.
    virtual void KeyDown(const char* bytes, int32 numBytes);
    void MessageReceived(BMessage* message) override;

    // For the renderers: a number that names this view for its whole life,
    // so that input from the screen can find it again without a pointer.
    uint64 Token() const { return token_; }
    // For the renderers: grows each time the view asks to be drawn again.
    uint32 DrawCount() const { return drawCount_; }
    // For the renderers: the drawing calls go to context while it is set.
    void SetDrawContext(kits::DrawContext* context) { drawContext_ = context; }
    kits::DrawContext* DrawContextForRenderer() const { return drawContext_; }

protected:
    // Marks the window for the renderer; every setter of a subclass calls it.
    void ModelChanged();
    // The smallest height the view's content needs; BButton, BTextControl
    // and BMenuField grow a frame lower than this to it, never shrink it.
    float FontLineHeight() const;

private:
    friend class BWindow;
    friend class BTextControl;

    void AttachTo(BWindow* window);
    void DetachFrom();
    void ParentResized(float dw, float dh);

    uint64 token_;
    BRect frame_;
    BPoint origin_;
    uint32 resizingMode_;
    uint32 flags_;
    BView* parent_ = nullptr;
    BWindow* window_ = nullptr;
    std::vector<BView*> children_;
    int32 hideCount_ = 0;
    rgb_color viewColor_;
    rgb_color highColor_;
    rgb_color lowColor_;
    drawing_mode drawingMode_ = B_OP_COPY;
    BFont font_;
    BPoint penLocation_;
    uint32 drawCount_ = 0;
    kits::DrawContext* drawContext_ = nullptr;
};
