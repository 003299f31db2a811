#include "windows/common/ResultList.h"

#include <strings.h>

#include <optional>
#include <vector>

#include "kits/interface/ListView.h"
#include "kits/interface/ScrollView.h"
#include "search/SearchTexts.h"
#include "windows/common/InfoHeader.h"
#include "windows/common/MP3.h"
#include "windows/common/SearchColumns.h"

namespace {

constexpr float kHeaderHeight = 20;
constexpr float kScrollBarRoom = 14;

// Counts before texts that are not counts; those among themselves by text.
int CompareCounts(const std::string& a, const std::string& b) {
    const std::optional<uint64_t> x = ParseCount(a);
    const std::optional<uint64_t> y = ParseCount(b);
    if (x && y)
        return *x < *y ? -1 : (*x > *y ? 1 : 0);
    if (x || y)
        return x ? -1 : 1;
    return a.compare(b);
}

int CompareColumn(const MP3& a, const MP3& b, int32 column) {
    switch (column) {
    case kNameColumn:
        return strcasecmp(a.details.c_str(), b.details.c_str());
    case kSizeColumn:
        return CompareCounts(a.size, b.size);
    case kBitrateColumn:
        return CompareCounts(a.bitrate, b.bitrate);
    case kFrequencyColumn:
        return CompareCounts(a.frequency, b.frequency);
    case kLengthColumn:
        return CompareCounts(a.length, b.length);
    case kNickColumn:
        return strcasecmp(a.nick.c_str(), b.nick.c_str());
    case kConnectionColumn:
        return a.connection < b.connection ? -1 : (a.connection > b.connection ? 1 : 0);
    default:
        return 0;
    }
}

} // namespace

ResultList::ResultList(BRect frame, const char* name, uint32 resizingMode)
    : BView(frame, name, resizingMode, B_FRAME_EVENTS) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    const BRect bounds = Bounds();
    header = new InfoHeader(BRect(0, 0, bounds.right, kHeaderHeight - 1));
    AddChild(header);
    list = new BListView(
        BRect(0, kHeaderHeight, bounds.right - kScrollBarRoom, bounds.bottom - kScrollBarRoom),
        "Found", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL);
    AddChild(new BScrollView("scrollTextView", list, B_FOLLOW_ALL, 0, true, true, B_FANCY_BORDER));
}

ResultList::~ResultList() {
    MakeEmpty();
}

int32 ResultList::AddResult(MP3* record) {
    if (record == nullptr)
        return -1;
    record->arrival = nextArrival++;
    int32 index = list->CountItems();
    if (sortColumn >= 0) {
        // The first row the record goes before: after every row equal to it.
        int32 low = 0;
        int32 high = index;
        while (low < high) {
            const int32 middle = low + (high - low) / 2;
            if (Before(*record, *ResultAt(middle), sortColumn, sortAscending))
                high = middle;
            else
                low = middle + 1;
        }
        index = low;
    }
    list->AddItem(record, index);
    ShadeFrom(index);
    return index;
}

void ResultList::MakeEmpty() {
    std::vector<MP3*> rows;
    rows.reserve(static_cast<size_t>(list->CountItems()));
    for (int32 index = 0; index < list->CountItems(); ++index)
        rows.push_back(ResultAt(index));
    list->MakeEmpty();
    for (MP3* row : rows)
        delete row;
}

int32 ResultList::CountResults() const {
    return list->CountItems();
}

MP3* ResultList::ResultAt(int32 index) const {
    return static_cast<MP3*>(list->ItemAt(index));
}

MP3* ResultList::SelectedResult() const {
    return ResultAt(list->CurrentSelection(0));
}

void ResultList::SortBy(int32 column) {
    if (column < 0 || column >= static_cast<int32>(kColumnCount))
        return;
    SetSort(column, column == sortColumn ? !sortAscending : true);
}

void ResultList::SetSort(int32 column, bool ascending) {
    if (column < 0 || column >= static_cast<int32>(kColumnCount)) {
        sortColumn = -1;
        header->SetSortColumn(-1, true);
        return;
    }
    sortColumn = column;
    sortAscending = ascending;
    header->SetSortColumn(column, ascending);
    list->SortItems([column, ascending](const BListItem* a, const BListItem* b) {
        return Before(*static_cast<const MP3*>(a), *static_cast<const MP3*>(b), column, ascending);
    });
    ShadeFrom(0);
}

std::string ResultList::SelectionDetails() const {
    const MP3* selected = SelectedResult();
    if (selected == nullptr)
        return std::string();
    return selected->details + ": " + FormatByteCount(selected->size);
}

bool ResultList::Before(const MP3& a, const MP3& b, int32 column, bool ascending) {
    const int order = CompareColumn(a, b, column);
    if (order == 0)
        return a.arrival < b.arrival;
    return ascending ? order < 0 : order > 0;
}

void ResultList::ShadeFrom(int32 index) {
    for (int32 row = index; row < list->CountItems(); ++row)
        ResultAt(row)->shaded = row % 2 == 1;
}
