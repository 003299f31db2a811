#pragma once

#include <string>

#include "kits/interface/View.h"
#include "kits/support/SupportDefs.h"

class BListView;
class BMessage;
class InfoHeader;
class MP3;

// The column list of search results: the column titles above a scrolled
// list of MP3 rows, sortable by any column. A click on a title sorts by
// that column (numbers as numbers, names without regard to case), a second
// click on it reverses the order; rows added later go to their sorted
// place. Rows are shaded by their place, every other one. The list owns
// its rows. Every call is made with the window locked.
class ResultList : public BView {
public:
    ResultList(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_ALL);
    // Destroys the rows.
    ~ResultList() override;

    BListView* List() const { return list; }
    InfoHeader* Header() const { return header; }

    // Takes record over and adds it at its sorted place (at the end while
    // the list is unsorted); returns its row.
    int32 AddResult(MP3* record);
    // Removes and destroys every row.
    void MakeEmpty();
    int32 CountResults() const;
    MP3* ResultAt(int32 index) const;
    // The first selected row, or null.
    MP3* SelectedResult() const;

    // What a click on column's title does: sorts by it, ascending, or
    // reverses the order when the list is already sorted by it.
    void SortBy(int32 column);
    // Sorts by column (-1: leaves the rows where they are and drops the mark).
    void SetSort(int32 column, bool ascending);
    int32 SortColumn() const { return sortColumn; }
    bool SortAscending() const { return sortAscending; }

    // The selected row's name and exact size ("Abba - SOS.mp3: 3,456,789
    // bytes"), or an empty text without a selection.
    std::string SelectionDetails() const;

    // Whether a goes before b when sorted by column in that direction;
    // rows that compare equal keep the order they arrived in.
    static bool Before(const MP3& a, const MP3& b, int32 column, bool ascending);

private:
    void ShadeFrom(int32 index);

    InfoHeader* header = nullptr;
    BListView* list = nullptr;
    int32 sortColumn = -1;
    bool sortAscending = true;
    uint32 nextArrival = 0;
};
