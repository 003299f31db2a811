#include "kits/interface/View.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "kits/app/Message.h"
#include "kits/interface/DrawContext.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/ViewToken.h"
#include "kits/interface/Window.h"

uint64 kits::NextInterfaceToken() {
    static std::atomic<uint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// How one pair of edges moves when the parent grows by delta. rule holds the
// four bits of one direction: 1 the near edge, 2 the far edge, 4 the centre.
void FollowParent(uint32 rule, float delta, float* nearEdge, float* farEdge) {
    if ((rule & 0x4) != 0) {
        *nearEdge += delta / 2;
        *farEdge += delta / 2;
    } else if ((rule & 0x2) != 0) {
        if ((rule & 0x1) == 0)
            *nearEdge += delta;
        *farEdge += delta;
    }
}

} // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), token_(kits::NextInterfaceToken()), frame_(frame),
      resizingMode_(resizingMode), flags_(flags), viewColor_(make_color(255, 255, 255)),
      highColor_(make_color(0, 0, 0)), lowColor_(make_color(255, 255, 255)), font_(*be_plain_font) {
}

BView::~BView() {
    if (parent_ != nullptr)
        parent_->RemoveChild(this);
    else if (window_ != nullptr)
        DetachFrom();
    for (BView* child : children_) {
        child->parent_ = nullptr;
        delete child;
    }
}

void BView::AddChild(BView* child, BView* before) {
    if (child == nullptr || child->parent_ != nullptr || child == this)
        return;
    auto at = std::find(children_.begin(), children_.end(), before);
    children_.insert(at, child);
    child->parent_ = this;
    if (window_ != nullptr) {
        child->AttachTo(window_);
        ModelChanged();
    }
}

bool BView::RemoveChild(BView* child) {
    auto at = std::find(children_.begin(), children_.end(), child);
    if (child == nullptr || at == children_.end())
        return false;
    BWindow* window = window_;
    if (child->window_ != nullptr)
        child->DetachFrom();
    children_.erase(at);
    child->parent_ = nullptr;
    if (window != nullptr)
        window->ModelChanged();
    return true;
}

bool BView::RemoveSelf() {
    return parent_ != nullptr && parent_->RemoveChild(this);
}

int32 BView::CountChildren() const {
    return static_cast<int32>(children_.size());
}

BView* BView::ChildAt(int32 index) const {
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return children_[static_cast<size_t>(index)];
}

BView* BView::FindView(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (BView* child : children_) {
        if (std::strcmp(child->Name(), name) == 0)
            return child;
        if (BView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

void BView::AttachTo(BWindow* window) {
    window_ = window;
    window->AddHandler(this);
    if (auto* textControl = dynamic_cast<BTextControl*>(this))
        textControl->textView_->window_ = window;
    AttachedToWindow();
    for (BView* child : children_)
        child->AttachTo(window);
    AllAttached();
}

void BView::DetachFrom() {
    for (BView* child : children_)
        child->DetachFrom();
    DetachedFromWindow();
    AllDetached();
    if (window_->focus_ == this)
        window_->focus_ = nullptr;
    if (auto* textControl = dynamic_cast<BTextControl*>(this))
        textControl->textView_->window_ = nullptr;
    window_->RemoveHandler(this);
    window_ = nullptr;
}

BRect BView::Frame() const {
    return frame_;
}

BRect BView::Bounds() const {
    return BRect(origin_.x, origin_.y, origin_.x + frame_.Width(), origin_.y + frame_.Height());
}

void BView::MoveTo(BPoint where) {
    if (where == frame_.LeftTop())
        return;
    frame_.OffsetTo(where);
    if ((flags_ & B_FRAME_EVENTS) != 0)
        FrameMoved(where);
    ModelChanged();
}

void BView::MoveBy(float dx, float dy) {
    MoveTo(frame_.left + dx, frame_.top + dy);
}

void BView::ResizeTo(float width, float height) {
    const float dw = width - frame_.Width();
    const float dh = height - frame_.Height();
    if (dw == 0 && dh == 0)
        return;
    frame_.right = frame_.left + width;
    frame_.bottom = frame_.top + height;
    for (BView* child : children_)
        child->ParentResized(dw, dh);
    if ((flags_ & B_FRAME_EVENTS) != 0)
        FrameResized(width, height);
    ModelChanged();
}

void BView::ResizeBy(float dx, float dy) {
    ResizeTo(frame_.Width() + dx, frame_.Height() + dy);
}

void BView::ParentResized(float dw, float dh) {
    BRect frame = frame_;
    FollowParent(resizingMode_ & 0x0f, dw, &frame.left, &frame.right);
    FollowParent((resizingMode_ >> 4) & 0x0f, dh, &frame.top, &frame.bottom);
    if (frame.LeftTop() != frame_.LeftTop())
        MoveTo(frame.LeftTop());
    ResizeTo(frame.Width(), frame.Height());
}

void BView::ScrollTo(BPoint where) {
    if (where == origin_)
        return;
    origin_ = where;
    ModelChanged();
}

void BView::ScrollBy(float dx, float dy) {
    ScrollTo(BPoint(origin_.x + dx, origin_.y + dy));
}

BPoint BView::ConvertToParent(BPoint point) const {
    return point - origin_ + frame_.LeftTop();
}

BPoint BView::ConvertFromParent(BPoint point) const {
    return point - frame_.LeftTop() + origin_;
}

BRect BView::ConvertToParent(BRect rect) const {
    return BRect(ConvertToParent(rect.LeftTop()), ConvertToParent(rect.RightBottom()));
}

BRect BView::ConvertFromParent(BRect rect) const {
    return BRect(ConvertFromParent(rect.LeftTop()), ConvertFromParent(rect.RightBottom()));
}

BPoint BView::ConvertToWindow(BPoint point) const {
    for (const BView* view = this; view != nullptr; view = view->parent_)
        point = view->ConvertToParent(point);
    return point;
}

BRect BView::ConvertToWindow(BRect rect) const {
    return BRect(ConvertToWindow(rect.LeftTop()), ConvertToWindow(rect.RightBottom()));
}

void BView::SetResizingMode(uint32 mode) {
    resizingMode_ = mode;
}

void BView::SetFlags(uint32 flags) {
    flags_ = flags;
    ModelChanged();
}

void BView::Hide() {
    hideCount_++;
    ModelChanged();
}

void BView::Show() {
    if (hideCount_ > 0)
        hideCount_--;
    ModelChanged();
}

bool BView::IsHidden() const {
    for (const BView* view = this; view != nullptr; view = view->parent_) {
        if (view->hideCount_ > 0)
            return true;
    }
    return false;
}

void BView::MakeFocus(bool focused) {
    if (window_ == nullptr)
        return;
    if (focused)
        window_->focus_ = this;
    else if (window_->focus_ == this)
        window_->focus_ = nullptr;
    ModelChanged();
}

bool BView::IsFocus() const {
    return window_ != nullptr && window_->focus_ == this;
}

void BView::SetViewColor(rgb_color color) {
    if (color == viewColor_)
        return;
    viewColor_ = color;
    Invalidate();
}

void BView::SetHighColor(rgb_color color) {
    highColor_ = color;
}

void BView::SetLowColor(rgb_color color) {
    lowColor_ = color;
}

void BView::SetFont(const BFont* font, uint32 properties) {
    if (font == nullptr)
        return;
    if ((properties & B_FONT_FAMILY_AND_STYLE) != 0) {
        font_.SetFamilyAndStyle(font->Family().c_str(), font->Style().c_str());
        font_.SetFace(font->Face());
    }
    if ((properties & B_FONT_SIZE) != 0)
        font_.SetSize(font->Size());
    if ((properties & B_FONT_FACE) != 0)
        font_.SetFace(font->Face());
    Invalidate();
}

void BView::GetFont(BFont* font) const {
    if (font != nullptr)
        *font = font_;
}

void BView::GetFontHeight(font_height* height) const {
    font_.GetHeight(height);
}

float BView::StringWidth(const char* text) const {
    return font_.StringWidth(text);
}

float BView::StringWidth(const char* text, int32 length) const {
    return font_.StringWidth(text, length);
}

float BView::FontLineHeight() const {
    font_height height;
    font_.GetHeight(&height);
    return std::ceil(height.ascent + height.descent + height.leading);
}

void BView::MovePenTo(BPoint where) {
    penLocation_ = where;
}

void BView::MovePenBy(float dx, float dy) {
    penLocation_ += BPoint(dx, dy);
}

void BView::FillRect(BRect rect, pattern fill) {
    if (drawContext_ != nullptr)
        drawContext_->FillRect(rect, fill == B_SOLID_LOW ? lowColor_ : highColor_);
}

void BView::StrokeRect(BRect rect, pattern stroke) {
    if (drawContext_ != nullptr)
        drawContext_->StrokeRect(rect, stroke == B_SOLID_LOW ? lowColor_ : highColor_);
}

void BView::StrokeLine(BPoint to, pattern stroke) {
    StrokeLine(penLocation_, to, stroke);
}

void BView::StrokeLine(BPoint from, BPoint to, pattern stroke) {
    if (drawContext_ != nullptr)
        drawContext_->StrokeLine(from, to, stroke == B_SOLID_LOW ? lowColor_ : highColor_);
    penLocation_ = to;
}

void BView::DrawString(const char* text) {
    DrawString(text, penLocation_);
}

void BView::DrawString(const char* text, BPoint where) {
    if (text == nullptr)
        return;
    DrawString(text, static_cast<int32>(std::strlen(text)), where);
}

void BView::DrawString(const char* text, int32 length, BPoint where) {
    if (text == nullptr || length <= 0) {
        penLocation_ = where;
        return;
    }
    if (drawContext_ != nullptr)
        drawContext_->DrawString(text, length, where, font_, highColor_);
    penLocation_ = BPoint(where.x + font_.StringWidth(text, length), where.y);
}

void BView::Invalidate() {
    drawCount_++;
    ModelChanged();
}

void BView::Invalidate(BRect) {
    Invalidate();
}

void BView::Draw(BRect) {}
void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::Pulse() {}
void BView::MouseDown(BPoint) {}

void BView::MouseMoved(BPoint, uint32, const BMessage*) {}

void BView::MouseUp(BPoint) {}

void BView::KeyDown(const char*, int32) {}

void BView::MessageReceived(BMessage* message) {
    BHandler::MessageReceived(message);
}

void BView::ModelChanged() {
    if (window_ != nullptr)
        window_->ModelChanged();
}
