#include "search/InfoHeader.h"

#include "search/SearchColumns.h"

InfoHeader::InfoHeader(BRect frame)
    : BView(frame, "Header", B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW | B_FRAME_EVENTS) {}

InfoHeader::~InfoHeader() = default;

void InfoHeader::Draw(BRect update) {
    SetHighColor(kHeaderColor);
    SetLowColor(kHeaderColor);
    FillRect(update, B_SOLID_HIGH);

    SetHighColor(kHeaderTopLineColor);
    StrokeLine(BPoint(0, 0), BPoint(update.right, 0));
    SetHighColor(kHeaderSecondLineColor);
    StrokeLine(BPoint(0, 1), BPoint(update.right, 1));

    SetHighColor(kHeaderTitleColor);
    for (size_t column = 0; column < kColumnCount; ++column) {
        MovePenTo(kColumnX[column], update.bottom - 4);
        DrawString(kColumnTitles[column]);
    }
}
