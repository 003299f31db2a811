#pragma once

#include <string>

#include "kits/app/Invoker.h"
#include "kits/interface/View.h"
#include "kits/support/SupportDefs.h"

class BMessage;

// A view that the user acts on and that then sends its message to its
// target. Without a target set, the target is the control's window, set
// when the control is attached.
class BControl : public BView, public BInvoker {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return label_.c_str(); }
    virtual void SetValue(int32 value);
    int32 Value() const { return value_; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }

    // Sends a copy of message (or of the control's own message) to the
    // target, with "when" (int64), "source" (pointer) and "be:value" (int32)
    // added.
    status_t Invoke(BMessage* message = nullptr) override;

    void AttachedToWindow() override;

private:
    std::string label_;
    int32 value_ = 0;
    bool enabled_ = true;
};
