#pragma once

#include <string>

#include "kits/interface/Font.h"
#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

class BView;

// One row of a BListView, drawn by the item itself. The list calls Update
// when the item is added (it sets the height from the list's font) and
// DrawItem whenever the row is on the screen.
class BListItem {
public:
    explicit BListItem(uint32 outlineLevel = 0, bool expanded = true);
    virtual ~BListItem();

    // Runs on the renderer's thread with the window locked. owner is the
    // list view; frame is the row in the list's own coordinates (left 0,
    // right the list's bounds.right, top and bottom the row's inclusive
    // edges). The owner's colours and pen may be changed freely: the list
    // restores them after each row. complete is true when the whole row
    // must be painted, background included.
    virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
    // Sets the height to fit font: the ceiling of ascent + descent + leading,
    // plus 2 (16 pixels with the plain font); the width to the owner's.
    virtual void Update(BView* owner, const BFont* font);
    // The text shown while the pointer rests on the row; none when empty.
    // Runs on the renderer's thread with the window locked.
    virtual std::string ToolTip() const { return std::string(); }

    float Height() const { return height_; }
    float Width() const { return width_; }
    void SetHeight(float height) { height_ = height; }
    void SetWidth(float width) { width_ = width; }

    bool IsSelected() const { return selected_; }
    void Select() { selected_ = true; }
    void Deselect() { selected_ = false; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    uint32 OutlineLevel() const { return outlineLevel_; }
    bool IsExpanded() const { return expanded_; }
    void SetExpanded(bool expanded) { expanded_ = expanded; }

private:
    float height_ = 16;
    float width_ = 0;
    uint32 outlineLevel_;
    bool expanded_;
    bool selected_ = false;
    bool enabled_ = true;
};
