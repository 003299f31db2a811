#include "kits/interface/StringItem.h"

#include <cmath>

#include "kits/interface/View.h"

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : BListItem(outlineLevel, expanded), text_(text != nullptr ? text : "") {}

BStringItem::~BStringItem() = default;

void BStringItem::DrawItem(BView* owner, BRect frame, bool complete) {
    const rgb_color background =
        IsSelected() ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : owner->ViewColor();
    if (IsSelected() || complete) {
        owner->SetHighColor(background);
        owner->SetLowColor(background);
        owner->FillRect(frame);
    }
    owner->SetHighColor(IsSelected() ? make_color(255, 255, 255) : make_color(0, 0, 0));
    owner->MovePenTo(frame.left + 4 + 10 * static_cast<float>(OutlineLevel()),
                     frame.top + baselineOffset_);
    owner->DrawString(text_.c_str());
}

void BStringItem::Update(BView* owner, const BFont* font) {
    BListItem::Update(owner, font);
    if (font != nullptr) {
        font_height height;
        font->GetHeight(&height);
        baselineOffset_ = 1 + std::ceil(height.ascent);
    }
}
