#pragma once

#include <functional>

#include "kits/interface/View.h"
#include "windows/transfer/TransferColumns.h"

// The column titles above the transfers list. A click on a title asks for
// a sort by that column; a press on the line between two titles and a drag
// make the column on its left wider or narrower. The title of the sorted
// column carries a mark for the direction. Touched with the window locked.
class TransferHeader : public BView {
public:
    // widths belongs to the window and outlives the header.
    TransferHeader(BRect frame, TransferColumnWidths* widths);

    // What a click on a title does, and what follows a change of widths.
    void SetSortHook(std::function<void(int32 column)> hook) { sortHook = std::move(hook); }
    void SetWidthsHook(std::function<void()> hook) { widthsHook = std::move(hook); }
    void SetSortColumn(int32 column, bool ascending);

    // Widths that show every title whole, with the mark of a sorted column,
    // and the cells' usual texts in font: every state (a queue place and a
    // retry count down of two digits), "1023.9 KB of 1023.9 KB", a rate, an
    // hour's time left; the file and user columns keep room for common
    // names. When the sum is more than room, the state column gives way
    // first (to "Waiting For Push"), then the user column, the file column
    // (to 180 pixels, then 120), then all alike.
    static TransferColumnWidths FittingWidths(const BFont& font, float room = 1e9f);

    // The column whose title holds x, and the column whose right edge is
    // within reach of x (-1 for none).
    int32 ColumnAt(float x) const;
    int32 EdgeAt(float x) const;

    // Runs on the GUI thread, under the window's lock.
    void Draw(BRect update) override;
    // Run on the window thread.
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;

private:
    TransferColumnWidths* widths;
    std::function<void(int32)> sortHook;
    std::function<void()> widthsHook;
    int32 sortColumn = -1;
    bool sortAscending = true;
    // The column being resized, and how far the pointer was from its edge.
    int32 dragging = -1;
    float grip = 0;
};
