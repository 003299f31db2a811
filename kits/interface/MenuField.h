#pragma once

#include <memory>
#include <string>

#include "kits/interface/View.h"

class BMenu;
class BMenuItem;

// A label and a button that opens a menu. The label takes the field's left
// part up to the divider; the button shows the label of the field's
// superitem: the menu's name at first, then, when the menu takes its label
// from the marked item, the label of the item last picked. A frame lower
// than the font needs is grown to the field's height (22 pixels with the
// plain font). The field owns the menu.
class BMenuField : public BView {
public:
    BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
               uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BMenuField() override;

    BMenu* Menu() const { return menu_; }
    // The item whose label the button shows; its submenu is Menu().
    BMenuItem* MenuItem() const { return superitem_.get(); }
    void SetLabel(const char* label);
    const char* Label() const { return label_.c_str(); }
    void SetDivider(float dividingLine);
    float Divider() const { return divider_; }
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    void SetAlignment(alignment label);
    alignment Alignment() const { return alignment_; }

    void AttachedToWindow() override;
    void DetachedFromWindow() override;

    float PreferredHeight() const;

private:
    std::string label_;
    BMenu* menu_;
    std::unique_ptr<BMenuItem> superitem_;
    float divider_;
    bool enabled_ = true;
    alignment alignment_ = B_ALIGN_LEFT;
};
