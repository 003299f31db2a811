#include "kits/interface/Control.h"

#include "kits/app/Message.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), label_(label != nullptr ? label : "") {
    SetMessage(message);
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label) {
    label_ = label != nullptr ? label : "";
    Invalidate();
}

void BControl::SetValue(int32 value) {
    if (value == value_)
        return;
    value_ = value;
    Invalidate();
}

void BControl::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Invalidate();
}

status_t BControl::Invoke(BMessage* message) {
    BMessage* model = message != nullptr ? message : Message();
    if (model == nullptr)
        return B_BAD_VALUE;
    BMessage copy(*model);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("be:value", value_);
    return BInvoker::Invoke(&copy);
}

void BControl::AttachedToWindow() {
    if (Parent() != nullptr && Parent()->ViewColor() != B_TRANSPARENT_COLOR) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(ViewColor());
    }
    if (!Messenger().IsValid())
        SetTarget(Window());
}
