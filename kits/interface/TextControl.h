#pragma once

#include <memory>

#include "kits/interface/Control.h"
#include "kits/interface/TextView.h"

// A labelled one-line entry: the label takes the control's left part up to
// the divider (an x in the control's own coordinates), the entry the rest.
// A frame lower than the font needs is grown downwards to the control's
// height (22 pixels with the plain font). The control's message is sent
// when the user presses Enter in the entry; the modification message, when
// set, after each change the user types.
class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* initialText,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    void SetText(const char* text);
    const char* Text() const;
    void SetDivider(float dividingLine);
    float Divider() const { return divider_; }
    void SetAlignment(alignment forLabel, alignment forText);
    void GetAlignment(alignment* forLabel, alignment* forText) const;
    void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return modificationMessage_.get(); }

    // The entry's text model; TextView()->HideTyping(true) turns the control
    // into a password field, as HideTyping(true) here does.
    BTextView* TextView() const { return textView_.get(); }
    void HideTyping(bool hidden) { textView_->HideTyping(hidden); }

    void SetLabel(const char* label) override;
    void SetEnabled(bool enabled) override;
    void MakeFocus(bool focused = true) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;

    float PreferredHeight() const;

private:
    friend class BView;

    std::unique_ptr<BTextView> textView_;
    std::unique_ptr<BMessage> modificationMessage_;
    float divider_;
    alignment labelAlignment_ = B_ALIGN_LEFT;
    alignment textAlignment_ = B_ALIGN_LEFT;
};
