#include "windows/common/InfoHeader.h"

#include <string>

#include "kits/support/String.h"
#include "windows/common/ResultList.h"
#include "windows/common/SearchColumns.h"

InfoHeader::InfoHeader(BRect frame)
    : BView(frame, "Header", B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW | B_FRAME_EVENTS) {}

InfoHeader::~InfoHeader() = default;

void InfoHeader::SetSortColumn(int32 column, bool ascending) {
    if (column == sortColumn && ascending == sortAscending)
        return;
    sortColumn = column;
    sortAscending = ascending;
    Invalidate();
}

int32 InfoHeader::ColumnAt(float x) {
    for (int32 column = static_cast<int32>(kColumnCount) - 1; column > 0; --column) {
        if (x >= kColumnX[column] - kColumnGap)
            return column;
    }
    return 0;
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
    for (size_t column = 0; column < kColumnCount; ++column) {
        std::string title = kColumnTitles[column];
        if (static_cast<int32>(column) == sortColumn)
            title += sortAscending ? kAscendingMark : kDescendingMark;
        BString shown(title.c_str());
        font.TruncateString(&shown, B_TRUNCATE_END,
                            ColumnTextEnd(column, bounds.right) - kColumnX[column]);
        MovePenTo(kColumnX[column], bounds.bottom - 4);
        DrawString(shown.String());
    }
}

void InfoHeader::MouseDown(BPoint where) {
    if (auto* list = dynamic_cast<ResultList*>(Parent()))
        list->SortBy(ColumnAt(where.x));
}
