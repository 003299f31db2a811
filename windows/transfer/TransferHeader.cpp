/*
 * Draws the column titles, turns presses into sort requests or column drags, and computes widths
 * that suit a font. The view reads and writes the owner's width array through a pointer, so a drag
 * changes the shared widths directly and then calls the widths hook to let the owner redraw.
 * MouseDown picks the action: near an edge it starts a drag, which MouseMoved carries on and
 * MouseUp ends; elsewhere it calls the sort hook. The header neither sorts nor flips the
 * direction, and shows a mark once SetSortColumn tells it to.
 */
#include "windows/transfer/TransferHeader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kits/interface/Font.h"
#include "kits/support/String.h"

namespace {

// How far from an edge between titles a press still takes it.
constexpr float kEdgeReach = 4;

// The mark after the title of the sorted column.
constexpr const char* kAscendingMark = " \u25b2";
constexpr const char* kDescendingMark = " \u25bc";

// The room a column's title needs with either mark after it.
float TitleWidth(const BFont& font, size_t column) {
    // Both marks are measured and the wider one counts, so a title still fits when its sort
    // direction flips.
    float widest = 0;
    for (const char* mark : {kAscendingMark, kDescendingMark})
        widest = std::max(
            widest, font.StringWidth((std::string(kTransferColumnTitles[column]) + mark).c_str()));
    return std::ceil(widest) + 2 * kTransferCellInset + 4;
}

} // namespace

TransferColumnWidths TransferHeader::FittingWidths(const BFont& font, float room) {
    // What each column's cells usually hold at their longest, and the
    // least room it has (a name, the bar).
    const struct {
        float least;
        std::vector<const char*> samples;
    } columns[kTransferColumnCount] = {
        {230, {}},
        {100, {}},
        {0, {"Down"}},
        {0, {"Waiting For Push", "Remotely Queued, place 99", "Retrying In 59:59"}},
        {110, {}},
        {0, {"1023.9 KB of 1023.9 KB", "999.9 MB of 999.9 MB"}},
        {0, {"1023.9 KB/s"}},
        {0, {"99:59:59"}},
    };
    // Start from the widest of title, samples and least width. A column with no samples, a title
    // needing 60 and a least of 230 comes out at 230.
    TransferColumnWidths widths{};
    for (size_t column = 0; column < kTransferColumnCount; column++) {
        float widest = TitleWidth(font, column);
        for (const char* sample : columns[column].samples)
            widest =
                std::max(widest, std::ceil(font.StringWidth(sample)) + 2 * kTransferCellInset + 4);
        widths[column] = std::max(widest, columns[column].least);
    }
    float total = 0;
    for (const float width : widths)
        total += width;
    // Given way in turn, each down to its least (its title at least): the
    // state column keeps the common states whole, names elide well.
    const std::pair<size_t, float> yielding[] = {
        {kTransferStateColumn,
         std::ceil(font.StringWidth("Waiting For Push")) + 2 * kTransferCellInset + 4},
        {kTransferUserColumn, 70},
        {kTransferFileColumn, 180},
        {kTransferFileColumn, 120}};
    // With a total of 1000 and a room of 900, a state column of 190 with a floor of 130 gives 60,
    // then a user column of 110 with a floor of 70 gives the other 40, and the loop stops before
    // the file column.
    for (const auto& [column, least] : yielding) {
        if (total <= room)
            break;
        const float floor = std::max(least, TitleWidth(font, column));
        // The inner max keeps a column that is already below its floor from giving a negative
        // amount, which would widen it.
        const float given = std::min(total - room, std::max(0.0f, widths[column] - floor));
        widths[column] -= given;
        total -= given;
    }
    // Still too wide, so scale by room / total. Rounding down keeps the sum within room, but the
    // minimum width wins over that for very small rooms.
    if (total > room) {
        for (float& width : widths)
            width = std::max(kMinTransferColumnWidth, std::floor(width * room / total));
    }
    return widths;
}

TransferHeader::TransferHeader(BRect frame, TransferColumnWidths* widths)
    : BView(frame, "Transfer Columns", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
      widths(widths) {
    SetViewColor(kTransferHeaderColor);
}

void TransferHeader::SetSortColumn(int32 column, bool ascending) {
    if (column == sortColumn && ascending == sortAscending)
        return;
    sortColumn = column;
    sortAscending = ascending;
    Invalidate();
}

// The test is strict, so a point on a boundary belongs to the column on its right: with widths 230
// and 100, x = 230 gives column 1.
int32 TransferHeader::ColumnAt(float x) const {
    float left = 0;
    for (size_t column = 0; column < kTransferColumnCount; column++) {
        left += (*widths)[column];
        if (x < left)
            return static_cast<int32>(column);
    }
    return -1;
}

// Reach counts on both sides of the edge: with a first width of 230, x from 226 to 234 gives
// column 0. Where two edges are in reach, the left one wins.
int32 TransferHeader::EdgeAt(float x) const {
    float right = 0;
    for (size_t column = 0; column < kTransferColumnCount; column++) {
        right += (*widths)[column];
        if (std::fabs(x - right) <= kEdgeReach)
            return static_cast<int32>(column);
    }
    return -1;
}

void TransferHeader::Draw(BRect update) {
    const BRect bounds = Bounds();
    SetHighColor(kTransferHeaderColor);
    FillRect(update);
    SetHighColor(kTransferHeaderLineColor);
    StrokeLine(BPoint(bounds.left, bounds.bottom), BPoint(bounds.right, bounds.bottom));

    font_height height;
    GetFontHeight(&height);
    // Centres ascent plus descent in the view. A height spans one pixel more than its value, hence
    // the 1: height 19, ascent 11 and descent 3 give (20 + 8) / 2 = 14.
    const float baseline = std::floor((bounds.Height() + 1 + height.ascent - height.descent) / 2);
    BFont font;
    GetFont(&font);
    float left = 0;
    for (size_t column = 0; column < kTransferColumnCount; column++) {
        const float width = (*widths)[column];
        std::string title = kTransferColumnTitles[column];
        if (static_cast<int32>(column) == sortColumn)
            title += sortAscending ? kAscendingMark : kDescendingMark;
        BString shown(title.c_str());
        // The sort mark stands at the end of the title, so it is the first thing lost when the
        // column is too narrow.
        font.TruncateString(&shown, B_TRUNCATE_END, width - 2 * kTransferCellInset);
        SetHighColor(0, 0, 0);
        DrawString(shown.String(), BPoint(left + kTransferCellInset, baseline));
        left += width;
        SetHighColor(kTransferHeaderLineColor);
        StrokeLine(BPoint(left - 1, bounds.top + 3), BPoint(left - 1, bounds.bottom - 3));
    }
}

void TransferHeader::MouseDown(BPoint where) {
    // Edges are tested before titles because their reach overlaps the titles; the other way round,
    // a press meant for a drag would sort.
    const int32 edge = EdgeAt(where.x);
    if (edge >= 0) {
        dragging = edge;
        // Keeps the pointer's signed distance from the edge so that the edge doesn't jump to the
        // pointer. A press at 233 on an edge at 230 gives a grip of 3, and a move to 243 then puts
        // the edge at 240.
        grip = where.x - (TransferColumnLeft(*widths, static_cast<size_t>(edge)) +
                          (*widths)[static_cast<size_t>(edge)]);
        return;
    }
    const int32 column = ColumnAt(where.x);
    if (column >= 0 && sortHook)
        sortHook(column);
}

void TransferHeader::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (dragging < 0)
        return;
    const size_t column = static_cast<size_t>(dragging);
    const float width = where.x - grip - TransferColumnLeft(*widths, column);
    const float clamped =
        std::clamp(std::round(width), kMinTransferColumnWidth, kMaxTransferColumnWidth);
    // Movement that leaves the rounded, clamped width as it was causes no redraw and no hook call.
    if (clamped == (*widths)[column])
        return;
    (*widths)[column] = clamped;
    Invalidate();
    if (widthsHook)
        widthsHook();
}

void TransferHeader::MouseUp(BPoint where) {
    // The last position is applied while dragging is still set; cleared first, MouseMoved would
    // return at once. Without a drag it does just that.
    MouseMoved(where, B_INSIDE_VIEW, nullptr);
    dragging = -1;
}
