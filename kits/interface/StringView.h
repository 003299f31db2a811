#pragma once

#include <string>

#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/View.h"

// One line of text that the user reads and cannot edit, drawn in the high
// colour on the parent's background; a text wider than the view ends in an
// ellipsis.
class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void SetText(const char* text);
    const char* Text() const { return text_.c_str(); }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return alignment_; }

    // Runs on the renderer's thread with the window locked.
    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;

private:
    std::string text_;
    alignment alignment_ = B_ALIGN_LEFT;
};
