#include "kits/interface/StringView.h"

#include <cmath>

#include "kits/support/String.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), text_(text != nullptr ? text : "") {
    SetHighColor(0, 0, 0);
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text) {
    const std::string value = text != nullptr ? text : "";
    if (value == text_)
        return;
    text_ = value;
    Invalidate();
}

void BStringView::SetAlignment(alignment flag) {
    if (flag == alignment_)
        return;
    alignment_ = flag;
    Invalidate();
}

void BStringView::AttachedToWindow() {
    if (Parent() != nullptr && Parent()->ViewColor() != B_TRANSPARENT_COLOR) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(ViewColor());
    }
}

void BStringView::Draw(BRect) {
    if (text_.empty())
        return;
    const BRect bounds = Bounds();
    BFont font;
    GetFont(&font);
    BString shown(text_.c_str());
    font.TruncateString(&shown, B_TRUNCATE_END, bounds.Width());
    font_height height;
    font.GetHeight(&height);
    const float line = std::ceil(height.ascent + height.descent + height.leading);
    const float baseline =
        bounds.top + std::floor((bounds.Height() + 1 - line) / 2) + std::ceil(height.ascent);
    const float width = font.StringWidth(shown.String());
    float x = bounds.left;
    if (alignment_ == B_ALIGN_RIGHT)
        x = bounds.right - width;
    else if (alignment_ == B_ALIGN_CENTER)
        x = bounds.left + std::floor((bounds.Width() - width) / 2);
    DrawString(shown.String(), BPoint(x, baseline));
}
