#pragma once

#include "kits/interface/View.h"
#include "kits/support/SupportDefs.h"

// The column titles above the result list. The title of the column the
// list is sorted by carries a mark for the direction; a click on a title
// asks the ResultList it belongs to to sort by that column.
class InfoHeader : public BView {
public:
    explicit InfoHeader(BRect frame);
    ~InfoHeader() override;

    // Which column carries the sort mark (-1: none). Window locked.
    void SetSortColumn(int32 column, bool ascending);
    int32 SortColumn() const { return sortColumn; }
    bool SortAscending() const { return sortAscending; }
    // The column whose title area holds x (the header's coordinates).
    static int32 ColumnAt(float x);

    // Runs on the GUI thread, under the window's lock.
    void Draw(BRect update) override;
    // Runs on the window thread.
    void MouseDown(BPoint where) override;

private:
    int32 sortColumn = -1;
    bool sortAscending = true;
};
