#pragma once

#include "kits/interface/Font.h"
#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

namespace kits {

// Where a view's drawing calls go while the renderer runs its Draw or a
// list item's DrawItem: a painter on the screen (Qt) or a recording (tests).
// Coordinates are the drawing view's own; colours are already resolved
// from the pattern and the view's high and low colours.
class DrawContext {
public:
    virtual ~DrawContext() = default;

    virtual void FillRect(BRect rect, rgb_color color) = 0;
    virtual void StrokeRect(BRect rect, rgb_color color) = 0;
    virtual void StrokeLine(BPoint from, BPoint to, rgb_color color) = 0;
    // baseline is the left end of the text's baseline.
    virtual void DrawString(const char* text, int32 length, BPoint baseline, const BFont& font,
                            rgb_color color) = 0;
};

} // namespace kits
