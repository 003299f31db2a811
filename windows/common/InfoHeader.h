#pragma once

#include "kits/interface/View.h"
#include "kits/support/SupportDefs.h"
#include "windows/common/SearchColumns.h"

// The column titles above the result list. The title of the column the
// list is sorted by carries a mark for the direction; a click on a title
// asks the ResultList it belongs to to sort by that column.
class InfoHeader : public BView {
public:
    // layout must outlive the header (the layouts are constants).
    InfoHeader(BRect frame, const ColumnLayout* layout = &kSearchLayout);
    ~InfoHeader() override;

    // Which column carries the sort mark (-1: none). Window locked.
    void SetSortColumn(int32 column, bool ascending);
    int32 SortColumn() const { return sortColumn; }
    bool SortAscending() const { return sortAscending; }
    // The column whose title area holds x (the header's coordinates).
    int32 ColumnAt(float x) const;
    const ColumnLayout* Layout() const { return layout; }

    // Runs on the GUI thread, under the window's lock.
    void Draw(BRect update) override;
    // Runs on the window thread.
    void MouseDown(BPoint where) override;

private:
    const ColumnLayout* layout;
    int32 sortColumn = -1;
    bool sortAscending = true;
};
