#include "kits/interface/ListItem.h"

#include <cmath>

#include "kits/interface/View.h"

BListItem::BListItem(uint32 outlineLevel, bool expanded)
    : outlineLevel_(outlineLevel), expanded_(expanded) {}

BListItem::~BListItem() = default;

void BListItem::Update(BView* owner, const BFont* font) {
    if (font != nullptr) {
        font_height height;
        font->GetHeight(&height);
        height_ = std::ceil(height.ascent + height.descent + height.leading) + 2;
    }
    if (owner != nullptr)
        width_ = owner->Bounds().Width();
}
