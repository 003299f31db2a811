#include "kits/interface/TextControl.h"

#include <cmath>

#include "kits/app/Message.h"
#include "kits/interface/ControlFrame.h"

BTextControl::BTextControl(BRect frame, const char* name, const char* label,
                           const char* initialText, BMessage* message, uint32 resizingMode,
                           uint32 flags)
    : BControl(kits::FrameTallEnoughForText(frame, 8), name, label, message, resizingMode, flags) {
    const BRect bounds = Bounds();
    textView_ = std::make_unique<BTextView>(bounds, "_input_", bounds.InsetByCopy(2, 2),
                                            B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE);
    textView_->SetText(initialText);
    textView_->SetWordWrap(false);
    divider_ = Label()[0] != '\0' ? std::ceil(StringWidth(Label()) + 4) : 0;
}

BTextControl::~BTextControl() = default;

void BTextControl::SetText(const char* text) {
    textView_->SetText(text);
    ModelChanged();
}

const char* BTextControl::Text() const {
    return textView_->Text();
}

void BTextControl::SetDivider(float dividingLine) {
    divider_ = dividingLine;
    ModelChanged();
}

void BTextControl::SetAlignment(alignment forLabel, alignment forText) {
    labelAlignment_ = forLabel;
    textAlignment_ = forText;
    textView_->SetAlignment(forText);
    ModelChanged();
}

void BTextControl::GetAlignment(alignment* forLabel, alignment* forText) const {
    if (forLabel != nullptr)
        *forLabel = labelAlignment_;
    if (forText != nullptr)
        *forText = textAlignment_;
}

void BTextControl::SetModificationMessage(BMessage* message) {
    modificationMessage_.reset(message);
}

void BTextControl::SetLabel(const char* label) {
    BControl::SetLabel(label);
}

void BTextControl::SetEnabled(bool enabled) {
    BControl::SetEnabled(enabled);
    textView_->MakeEditable(enabled);
}

void BTextControl::MakeFocus(bool focused) {
    BControl::MakeFocus(focused);
}

void BTextControl::AttachedToWindow() {
    BControl::AttachedToWindow();
}

void BTextControl::DetachedFromWindow() {
    BControl::DetachedFromWindow();
}

float BTextControl::PreferredHeight() const {
    return FontLineHeight() + 8;
}
