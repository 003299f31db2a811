#include "kits/interface/MenuField.h"

#include <cmath>

#include "kits/interface/ControlFrame.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuItem.h"

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
                       uint32 resizingMode, uint32 flags)
    : BView(kits::FrameTallEnoughForText(frame, 8), name, resizingMode, flags),
      label_(label != nullptr ? label : ""), menu_(menu) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    if (menu_ != nullptr) {
        superitem_ = std::make_unique<BMenuItem>(menu_);
        menu_->SetOwnerView(this);
    }
    divider_ = label_.empty() ? 0 : std::ceil(StringWidth(label_.c_str()) + 5);
}

BMenuField::~BMenuField() {
    // The superitem owns the menu.
    superitem_.reset();
}

void BMenuField::SetLabel(const char* label) {
    label_ = label != nullptr ? label : "";
    Invalidate();
}

void BMenuField::SetDivider(float dividingLine) {
    divider_ = dividingLine;
    Invalidate();
}

void BMenuField::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Invalidate();
}

void BMenuField::SetAlignment(alignment label) {
    alignment_ = label;
    Invalidate();
}

void BMenuField::AttachedToWindow() {
    BView::AttachedToWindow();
    if (Parent() != nullptr)
        SetViewColor(Parent()->ViewColor());
}

void BMenuField::DetachedFromWindow() {
    BView::DetachedFromWindow();
}

float BMenuField::PreferredHeight() const {
    return FontLineHeight() + 8;
}
