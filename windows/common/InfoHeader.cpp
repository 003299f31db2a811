#include "windows/common/InfoHeader.h"

#include <string>

#include "kits/support/String.h"
#include "windows/common/ResultList.h"
#include "windows/common/SearchColumns.h"

InfoHeader::InfoHeader(BRect frame, const ColumnLayout* layout)
    : BView(frame, "Header", B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW | B_FRAME_EVENTS), layout(layout) {}

InfoHeader::~InfoHeader() = default;

void InfoHeader::SetSortColumn(int32 column, bool ascending) {
    if (column == sortColumn && ascending == sortAscending)
        return;
    sortColumn = column;
    sortAscending = ascending;
    Invalidate();
}

int32 InfoHeader::ColumnAt(float x) const {
    for (size_t slot = layout->count - 1; slot > 0; --slot) {
        if (x >= layout->x[slot] - kColumnGap)
            return layout->columns[slot];
    }
    return layout->columns[0];
}

void InfoHeader::Draw(BRect update) {
    SetHighColor(kHeaderColor);
    SetLowColor(kHeaderColor);
    FillRect(update, B_SOLID_HIGH);

    SetHighColor(kHeaderTopLineColor);
    StrokeLine(BPoint(0, 0), BPoint(update.right, 0));
    SetHighColor(kHeaderSecondLineColor);
    StrokeLine(BPoint(0, 1), BPoint(update.right, 1));

    SetHighColor(kHeaderTitleColor);
    const BRect bounds = Bounds();
    BFont font;
    GetFont(&font);
    for (size_t slot = 0; slot < layout->count; ++slot) {
        const ResultColumn column = layout->columns[slot];
        std::string title = ColumnTitle(column);
        if (column == sortColumn)
            title += sortAscending ? kAscendingMark : kDescendingMark;
        BString shown(title.c_str());
        font.TruncateString(&shown, B_TRUNCATE_END,
                            layout->TextEnd(slot, bounds.right) - layout->x[slot]);
        MovePenTo(layout->x[slot], bounds.bottom - 4);
        DrawString(shown.String());
    }
}

void InfoHeader::MouseDown(BPoint where) {
    if (auto* list = dynamic_cast<ResultList*>(Parent()))
        list->SortBy(ColumnAt(where.x));
}
