#pragma once

#include <string>

#include "kits/interface/ListItem.h"
#include "transfer/TransferRows.h"
#include "windows/transfer/TransferColumns.h"

// One transfer in the transfers list: its cells in the list's columns, the
// progress as a bar with the percent on it, and the full remote name as
// the row's tool tip. Texts too wide for their column are elided. Touched
// with the window locked.
class TransferRowItem : public BListItem {
public:
    // widths belongs to the list and outlives the item.
    TransferRowItem(const TransferRow& row, const TransferColumnWidths* widths);

    void SetRow(const TransferRow& row) { transfer = row; }
    const TransferRow& Row() const { return transfer; }
    uint64 Id() const { return transfer.event.id; }

    // The cell's text as the column shows it (before eliding); the
    // progress column's is the percent.
    std::string CellText(size_t column) const;

    // Runs on the renderer's thread with the window locked.
    void DrawItem(BView* owner, BRect frame, bool complete = false) override;
    // Rows are a little taller than the text, to frame the bar.
    void Update(BView* owner, const BFont* font) override;
    // The full remote name, and below it the service's note when there is
    // one ("Continues From bob").
    std::string ToolTip() const override;

private:
    TransferRow transfer;
    const TransferColumnWidths* widths;
};
