#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kits/interface/View.h"
#include "kits/support/SupportDefs.h"
#include "windows/common/SearchColumns.h"

class BListView;
class BMessage;
class InfoHeader;
class MP3;

// The column list of search results: the column titles above a scrolled
// list of MP3 rows, sortable by any column. A click on a title sorts by
// that column (numbers as numbers, names without regard to case), a second
// click on it reverses the order; rows added later go to their sorted
// place. Rows are shaded by their place, every other one. A filter narrows
// the rows shown to those whose name or holder holds its words; the others
// are kept and come back when the filter changes. Rows that are the same
// file (same size and digest, or without digests the same size and leaf
// name) count their holders in the Sources column. The list owns its rows,
// and may select several. Every call is made with the window locked.
class ResultList : public BView {
public:
    // layout must outlive the list (the layouts are constants).
    ResultList(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_ALL,
               const ColumnLayout* layout = &kSearchLayout);
    // Destroys the rows.
    ~ResultList() override;

    BListView* List() const { return list; }
    InfoHeader* Header() const { return header; }
    const ColumnLayout* Layout() const { return layout; }

    // Takes record over and adds it; when the filter lets it show, at its
    // sorted place (at the end while the list is unsorted). Its row, or -1
    // when the filter hides it.
    int32 AddResult(std::unique_ptr<MP3> record);
    // Removes and destroys every row, the hidden ones too.
    void MakeEmpty();
    // Every result, shown or hidden by the filter.
    int32 CountResults() const { return static_cast<int32>(all.size()); }
    // The rows shown.
    int32 CountShown() const;
    MP3* ResultAt(int32 index) const;
    // The first selected row, or null; every selected row, in order.
    MP3* SelectedResult() const;
    std::vector<MP3*> SelectedResults() const;

    // Shows only the rows in which every word of words (split at spaces)
    // is part of the holder's path of the file or of the holder's name, in
    // any case. An empty text shows every row. Rows that stay shown keep
    // their selection; hidden rows leave it.
    void SetFilter(std::string_view words);
    const std::string& Filter() const { return filter; }
    // Whether record passes the filter.
    bool Passes(const MP3& record) const;

    // Every row that is the same file as record (record among them, shown
    // or not), the fastest line first; equal lines in the order they came.
    std::vector<MP3*> SameFile(const MP3& record) const;

    // What a click on column's title does: sorts by it, ascending, or
    // reverses the order when the list is already sorted by it.
    void SortBy(int32 column);
    // Sorts by column (-1: leaves the rows where they are and drops the mark).
    void SetSort(int32 column, bool ascending);
    int32 SortColumn() const { return sortColumn; }
    bool SortAscending() const { return sortAscending; }

    // The selected row's name and exact size ("Abba - SOS.mp3: 3,456,789
    // bytes"), for several rows their count and whole size ("3 files:
    // 9,000,000 bytes"), or an empty text without a selection.
    std::string SelectionDetails() const;

    // Whether a goes before b when sorted by column in that direction;
    // rows that compare equal keep the order they arrived in.
    static bool Before(const MP3& a, const MP3& b, int32 column, bool ascending);
    // What rows of the same file share: the size with the digest, or, when
    // the digest is empty or zeros, the size with the leaf name in lower case.
    static std::string FileKey(const MP3& record);

private:
    void ShadeFrom(int32 index);
    // The row the record goes to among the shown rows.
    int32 SortedPlace(const MP3& record) const;
    // Sets the sources count of every row of the file key names.
    void CountSources(const std::string& key);

    const ColumnLayout* layout;
    InfoHeader* header = nullptr;
    BListView* list = nullptr;
    // Every result, in the order they came; the list shows those the
    // filter lets through, and owns none.
    std::vector<std::unique_ptr<MP3>> all;
    std::unordered_map<std::string, std::vector<MP3*>> files;
    std::string filter;
    std::vector<std::string> filterWords;
    int32 sortColumn = -1;
    bool sortAscending = true;
    uint32 nextArrival = 0;
};
