/*
 * Holds a copy of one transfer's row and turns it into cell texts, a tool tip and drawing.
 * DrawItem walks the columns from left to right by the widths shared with the list and takes its
 * texts from CellText. A change of those widths therefore shows at the next redraw, with nothing
 * to update in the item.
 */
#include "windows/transfer/TransferRowItem.h"

#include <algorithm>
#include <cmath>

#include "kits/interface/View.h"
#include "kits/support/String.h"
#include "transfer/TransferTexts.h"

TransferRowItem::TransferRowItem(const TransferRow& row, const TransferColumnWidths* widths)
    : transfer(row), widths(widths) {}

std::string TransferRowItem::CellText(size_t column) const {
    const TransferEvent& event = transfer.event;
    switch (column) {
    case kTransferFileColumn:
        return std::string(TransferFileName(event.remoteName));
    case kTransferUserColumn:
        return event.user;
    case kTransferDirectionColumn:
        return TransferDirectionText(event.direction);
    case kTransferStateColumn:
        return TransferStateText(transfer.shown, event.reason, transfer.retryIn, event.queuePlace);
    case kTransferProgressColumn: {
        // A complete transfer reads 100% whatever its byte counts say, just as DrawItem fills its
        // bar.
        const int32 percent =
            event.state == TransferState::Complete ? 100 : TransferPercent(event.done, event.size);
        return std::to_string(percent) + "%";
    }
    case kTransferDoneColumn:
        return TransferDoneText(event.done, event.size);
    case kTransferRateColumn:
        // A rate means nothing once the transfer has finished or paused, so the cell stays empty.
        return IsFinished(event.state) || event.state == TransferState::Paused
                   ? std::string()
                   : TransferRateText(transfer.rate);
    case kTransferTimeLeftColumn:
        return IsFinished(event.state) ? std::string() : TransferTimeText(transfer.secondsLeft);
    default:
        return std::string();
    }
}

std::string TransferRowItem::ToolTip() const {
    const TransferEvent& event = transfer.event;
    // A failed transfer's reason is kept out of the tip, which then holds the remote name alone.
    if (event.reason.empty() || event.state == TransferState::Failed)
        return event.remoteName;
    return event.remoteName + "\n" + event.reason;
}

void TransferRowItem::Update(BView* owner, const BFont* font) {
    // The base class sets the height from the font first. Since it does so anew at each call, the
    // 4 extra pixels don't add up over repeated updates.
    BListItem::Update(owner, font);
    SetHeight(Height() + 4);
}

void TransferRowItem::DrawItem(BView* owner, BRect frame, bool /*complete*/) {
    // Shading follows the position, not the item, so stripes keep alternating after a sort. With a
    // height of 18, a top of 36 is row 2 and plain, a top of 54 is row 3 and shaded. This relies
    // on rows of equal height.
    const bool shaded = static_cast<int64>(std::lround(frame.top / Height())) % 2 == 1;
    const rgb_color back = IsSelected() ? kTransferSelectedRowColor
                                        : (shaded ? kTransferShadedRowColor : kTransferRowColor);
    owner->SetHighColor(back);
    owner->SetLowColor(back);
    owner->FillRect(frame);

    font_height height;
    owner->GetFontHeight(&height);
    const float baseline =
        std::floor(frame.top + (frame.Height() + 1 + height.ascent - height.descent) / 2);
    BFont font;
    owner->GetFont(&font);
    // Selection comes before failure: a selected failed row has the selected text colour.
    const rgb_color text = IsSelected() ? kTransferSelectedTextColor
                           : transfer.event.state == TransferState::Failed
                               ? kTransferFailedTextColor
                               : kTransferTextColor;
    float left = frame.left;
    for (size_t column = 0; column < kTransferColumnCount; column++) {
        const float width = (*widths)[column];
        const float room = width - 2 * kTransferCellInset;
        // With 4 pixels or less there is no room for a bar, and the cell falls through to plain
        // text.
        if (column == kTransferProgressColumn && room > 4) {
            const BRect bar(left + kTransferCellInset, frame.top + 2,
                            left + width - kTransferCellInset, frame.bottom - 2);
            owner->SetHighColor(kTransferBarBackColor);
            owner->FillRect(bar);
            const uint64 size = transfer.event.size;
            double share =
                transfer.event.state == TransferState::Complete ? 1.0
                : size > 0 ? static_cast<double>(transfer.event.done) / static_cast<double>(size)
                           : 0.0;
            // Keeps the fill inside the bar if more bytes are done than the size says: 150 of 100
            // becomes 1.0.
            share = std::clamp(share, 0.0, 1.0);
            // A rectangle of width 0 still covers one pixel column, so a share of 0 must skip the
            // fill.
            if (share > 0) {
                BRect filled = bar.InsetByCopy(1, 1);
                filled.right = filled.left + std::floor(filled.Width() * static_cast<float>(share));
                owner->SetHighColor(kTransferBarColor);
                owner->FillRect(filled);
            }
            owner->SetHighColor(kTransferBarFrameColor);
            owner->StrokeRect(bar);
            const std::string percent = CellText(column);
            const float textWidth = owner->StringWidth(percent.c_str());
            owner->SetHighColor(kTransferTextColor);
            // Text edges blend into the low colour, so it is set to the bar's background for the
            // percent and put back to the row's colour afterwards for the cells that follow.
            owner->SetLowColor(kTransferBarBackColor);
            owner->DrawString(
                percent.c_str(),
                BPoint(std::floor(bar.left + (bar.Width() - textWidth) / 2), baseline));
            owner->SetLowColor(back);
        } else if (room > 0) {
            BString shown(CellText(column).c_str());
            // File names are cut in the middle, which keeps both their start and their extension
            // in sight.
            font.TruncateString(
                &shown, column == kTransferFileColumn ? B_TRUNCATE_MIDDLE : B_TRUNCATE_END, room);
            owner->SetHighColor(text);
            owner->DrawString(shown.String(), BPoint(left + kTransferCellInset, baseline));
        }
        // Advances even when nothing was drawn, so later cells stay under their titles.
        left += width;
    }
}
