#pragma once

#include <cmath>

#include "kits/interface/Point.h"
#include "kits/support/SupportDefs.h"

// A rectangle with inclusive edges: BRect(0, 0, 9, 9) covers ten pixels by
// ten, and Width() is right - left (9). A rectangle whose right is left of
// its left, or whose bottom is above its top, is invalid (the default).
class BRect {
public:
    float left = 0;
    float top = 0;
    float right = -1;
    float bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    void Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    int32 IntegerWidth() const { return static_cast<int32>(std::ceil(right - left)); }
    int32 IntegerHeight() const { return static_cast<int32>(std::ceil(bottom - top)); }

    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
    constexpr BPoint LeftBottom() const { return BPoint(left, bottom); }
    constexpr BPoint RightTop() const { return BPoint(right, top); }

    void SetLeftTop(BPoint p) {
        left = p.x;
        top = p.y;
    }
    void SetRightBottom(BPoint p) {
        right = p.x;
        bottom = p.y;
    }

    BRect& OffsetBy(float dx, float dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    BRect& OffsetBy(BPoint delta) { return OffsetBy(delta.x, delta.y); }
    BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
    BRect& OffsetTo(BPoint where) { return OffsetTo(where.x, where.y); }
    BRect OffsetByCopy(float dx, float dy) const {
        BRect copy = *this;
        return copy.OffsetBy(dx, dy);
    }
    BRect OffsetToCopy(float x, float y) const {
        BRect copy = *this;
        return copy.OffsetTo(x, y);
    }
    // Moves every edge inwards by dx and dy; negative values grow the rectangle.
    BRect& InsetBy(float dx, float dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    BRect InsetByCopy(float dx, float dy) const {
        BRect copy = *this;
        return copy.InsetBy(dx, dy);
    }

    constexpr bool Contains(BPoint p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    constexpr bool Contains(const BRect& r) const {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    constexpr bool Intersects(const BRect& r) const {
        return IsValid() && r.IsValid() && r.left <= right && r.right >= left && r.top <= bottom &&
               r.bottom >= top;
    }
    // The common part; invalid when the two do not meet.
    constexpr BRect operator&(const BRect& r) const {
        return BRect(left > r.left ? left : r.left, top > r.top ? top : r.top,
                     right < r.right ? right : r.right, bottom < r.bottom ? bottom : r.bottom);
    }
    // The smallest rectangle holding both.
    constexpr BRect operator|(const BRect& r) const {
        return BRect(left < r.left ? left : r.left, top < r.top ? top : r.top,
                     right > r.right ? right : r.right, bottom > r.bottom ? bottom : r.bottom);
    }
    constexpr bool operator==(const BRect& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    constexpr bool operator!=(const BRect& r) const { return !(*this == r); }
};
