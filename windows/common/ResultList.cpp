#include "windows/common/ResultList.h"

#include <strings.h>

#include <algorithm>
#include <optional>
#include <set>

#include "kits/interface/ListView.h"
#include "kits/interface/ScrollView.h"
#include "kits/support/TextEncoding.h"
#include "search/FileSource.h"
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

int CompareNumbers(int32 a, int32 b) {
    return a < b ? -1 : (a > b ? 1 : 0);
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
        return CompareNumbers(a.connection, b.connection);
    case kSourcesColumn:
        return CompareNumbers(a.sources, b.sources);
    case kFolderColumn: {
        // A folder's files together, by name within it.
        const int folder = strcasecmp(a.Folder().c_str(), b.Folder().c_str());
        return folder != 0 ? folder : strcasecmp(a.details.c_str(), b.details.c_str());
    }
    default:
        return 0;
    }
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

} // namespace

ResultList::ResultList(BRect frame, const char* name, uint32 resizingMode,
                       const ColumnLayout* layout)
    : BView(frame, name, resizingMode, B_FRAME_EVENTS), layout(layout) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    const BRect bounds = Bounds();
    header = new InfoHeader(BRect(0, 0, bounds.right, kHeaderHeight - 1), layout);
    AddChild(header);
    list = new BListView(
        BRect(0, kHeaderHeight, bounds.right - kScrollBarRoom, bounds.bottom - kScrollBarRoom),
        "Found", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL);
    AddChild(new BScrollView("scrollTextView", list, B_FOLLOW_ALL, 0, true, true, B_FANCY_BORDER));
}

ResultList::~ResultList() {
    MakeEmpty();
}

int32 ResultList::SortedPlace(const MP3& record) const {
    int32 index = list->CountItems();
    if (sortColumn < 0)
        return index;
    // The first row the record goes before: after every row equal to it.
    int32 low = 0;
    int32 high = index;
    while (low < high) {
        const int32 middle = low + (high - low) / 2;
        if (Before(record, *ResultAt(middle), sortColumn, sortAscending))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int32 ResultList::AddResult(std::unique_ptr<MP3> owned) {
    if (owned == nullptr)
        return -1;
    MP3* record = owned.get();
    record->arrival = nextArrival++;
    record->layout = layout;
    all.push_back(std::move(owned));
    const std::string key = FileKey(*record);
    files[key].push_back(record);
    CountSources(key);
    if (!Passes(*record))
        return -1;
    const int32 index = SortedPlace(*record);
    list->AddItem(record, index);
    ShadeFrom(index);
    return index;
}

void ResultList::CountSources(const std::string& key) {
    std::vector<MP3*>& rows = files[key];
    std::set<std::string> holders;
    for (const MP3* row : rows)
        holders.insert(row->nick);
    const auto count = static_cast<int32>(holders.size());
    bool changed = false;
    for (MP3* row : rows) {
        changed = changed || row->sources != count;
        row->sources = count;
    }
    if (changed)
        list->Invalidate();
}

void ResultList::MakeEmpty() {
    list->MakeEmpty();
    files.clear();
    all.clear();
}

int32 ResultList::CountShown() const {
    return list->CountItems();
}

MP3* ResultList::ResultAt(int32 index) const {
    return static_cast<MP3*>(list->ItemAt(index));
}

MP3* ResultList::SelectedResult() const {
    return ResultAt(list->CurrentSelection(0));
}

std::vector<MP3*> ResultList::SelectedResults() const {
    std::vector<MP3*> rows;
    for (int32 i = 0, index; (index = list->CurrentSelection(i)) >= 0; i++)
        rows.push_back(ResultAt(index));
    return rows;
}

bool ResultList::Passes(const MP3& record) const {
    if (filterWords.empty())
        return true;
    const std::string name = LowerAscii(ShownForm(record.fileName));
    const std::string holder = LowerAscii(ShownForm(record.nick));
    return std::all_of(filterWords.begin(), filterWords.end(), [&](const std::string& word) {
        return name.find(word) != std::string::npos || holder.find(word) != std::string::npos;
    });
}

void ResultList::SetFilter(std::string_view words) {
    filter = std::string(words);
    filterWords.clear();
    const std::string lower = LowerAscii(words);
    size_t start = 0;
    while (start < lower.size()) {
        const size_t end = std::min(lower.find(' ', start), lower.size());
        if (end > start)
            filterWords.push_back(lower.substr(start, end - start));
        start = end + 1;
    }
    std::vector<MP3*> selected = SelectedResults();
    std::vector<MP3*> shown;
    for (const std::unique_ptr<MP3>& row : all) {
        if (Passes(*row))
            shown.push_back(row.get());
    }
    if (sortColumn >= 0) {
        std::stable_sort(shown.begin(), shown.end(), [this](const MP3* a, const MP3* b) {
            return Before(*a, *b, sortColumn, sortAscending);
        });
    }
    // Removing deselects; the rows that stay get their selection back.
    list->MakeEmpty();
    for (MP3* row : shown) {
        list->AddItem(row);
        if (std::find(selected.begin(), selected.end(), row) != selected.end())
            row->Select();
    }
    ShadeFrom(0);
    list->Invalidate();
}

std::vector<MP3*> ResultList::SameFile(const MP3& record) const {
    auto found = files.find(FileKey(record));
    if (found == files.end())
        return {};
    std::vector<MP3*> rows = found->second;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MP3* a, const MP3* b) { return a->connection > b->connection; });
    return rows;
}

std::string ResultList::FileKey(const MP3& record) {
    if (!IsZeroDigest(record.digest))
        return record.size + " d " + LowerAscii(record.digest);
    return record.size + " n " + LowerAscii(record.details);
}

void ResultList::SortBy(int32 column) {
    if (layout->SlotOf(static_cast<ResultColumn>(column)) < 0)
        return;
    SetSort(column, column == sortColumn ? !sortAscending : true);
}

void ResultList::SetSort(int32 column, bool ascending) {
    if (column < 0 || layout->SlotOf(static_cast<ResultColumn>(column)) < 0) {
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
    const std::vector<MP3*> selected = SelectedResults();
    if (selected.empty())
        return std::string();
    if (selected.size() == 1)
        return ShownForm(selected[0]->details) + ": " + FormatByteCount(selected[0]->size);
    uint64_t bytes = 0;
    for (const MP3* row : selected)
        bytes += ParseCount(row->size).value_or(0);
    return std::to_string(selected.size()) + " files: " + FormatByteCount(std::to_string(bytes));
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
