/*
 * Shows the transfers as a sortable list with a header, buttons and a context menu, and sends the
 * user's commands on to the services. The feed posts a tick, Collect fetches what changed since
 * the last generation, updates or adds items, then sorts and refreshes the buttons. The items map
 * owns the row items while the list view holds bare pointers to them, so a row must leave the list
 * before it leaves the map. One widths array, a member of the window, is shared by the header and
 * the rows. Clicks, menu choices and keys arrive as messages in MessageReceived.
 */
#include "windows/transfer/TransfersWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <strings.h>
#include <unordered_set>

#include "kits/app/Message.h"
#include "kits/interface/Button.h"
#include "kits/interface/Desktop.h"
#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/Screen.h"
#include "kits/interface/ScrollView.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferFeed.h"
#include "windows/transfer/TransferHeader.h"
#include "windows/transfer/TransferRowItem.h"
#include "windows/transfer/TransfersWindowPlace.h"

namespace {

constexpr float kHeaderHeight = 20;
constexpr float kButtonBarHeight = 40;
constexpr float kButtonGap = 8;

struct ButtonEntry {
    uint32 command;
    const char* label;
};
// The order here is the order of both the buttons and the menu items.
constexpr ButtonEntry kButtons[] = {
    {MSG_TRANSFERS_CANCEL, "Cancel"},           {MSG_TRANSFERS_PAUSE, "Pause"},
    {MSG_TRANSFERS_RESUME, "Resume"},           {MSG_TRANSFERS_RETRY, "Retry"},
    {MSG_TRANSFERS_REMOVE, "Remove From List"}, {MSG_TRANSFERS_CLEAR, "Clear Finished"},
    {MSG_TRANSFERS_OPEN_FOLDER, "Open Folder"},
};

// The commands that go to the services for the selected rows they fit.
struct RowCommand {
    uint32 what;
    // fits is applied to each selected row, and send is the member called on links.commands with
    // the ids that pass. Remove and Clear stay out of the table because they must change the feed
    // as well.
    bool (*fits)(const TransferRow&);
    void (TransferCommands::*send)(const std::vector<uint64>&);
};
constexpr RowCommand kRowCommands[] = {
    {MSG_TRANSFERS_CANCEL, CanCancel, &TransferCommands::Cancel},
    {MSG_TRANSFERS_PAUSE, CanPause, &TransferCommands::Pause},
    {MSG_TRANSFERS_RESUME, CanResume, &TransferCommands::Resume},
    {MSG_TRANSFERS_RETRY, CanRetry, &TransferCommands::Retry},
    {MSG_TRANSFERS_FIND_SOURCES, CanFindSources, &TransferCommands::FindOtherSources},
};

// The list of rows: Delete cancels the selected transfers.
class TransferListView : public BListView {
public:
    explicit TransferListView(BRect frame)
        : BListView(frame, "Transfer Rows", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL) {}

    void KeyDown(const char* bytes, int32 numBytes) override {
        // Posted as the Cancel button's own command, so the same check of the selected rows
        // applies.
        if (numBytes == 1 && (bytes[0] == B_DELETE || bytes[0] == B_BACKSPACE))
            Window()->PostMessage(MSG_TRANSFERS_CANCEL);
    }
};

// The exact fraction, so that rows showing the same percent still sort properly: 50 of 200 bytes
// gives 0.25. An unknown size counts as 0.
double Share(const TransferRow& row) {
    if (row.event.state == TransferState::Complete)
        return 1;
    return row.event.size > 0
               ? static_cast<double>(row.event.done) / static_cast<double>(row.event.size)
               : 0;
}

// Gives a negative, zero or positive number for ascending order; Resort applies the direction and
// settles ties.
int Compare(const TransferRowItem& a, const TransferRowItem& b, int32 column) {
    const TransferRow& x = a.Row();
    const TransferRow& y = b.Row();
    // Compares rather than subtracts, because a difference of unsigned byte counts would wrap
    // around.
    auto order = [](auto p, auto q) { return p < q ? -1 : (q < p ? 1 : 0); };
    switch (column) {
    case kTransferFileColumn:
    case kTransferUserColumn:
        return strcasecmp(a.CellText(static_cast<size_t>(column)).c_str(),
                          b.CellText(static_cast<size_t>(column)).c_str());
    case kTransferDirectionColumn:
        return order(static_cast<int>(x.event.direction), static_cast<int>(y.event.direction));
    // States sort by their order in the enumeration, not by the text in the cell.
    case kTransferStateColumn:
        return order(static_cast<int>(x.shown), static_cast<int>(y.shown));
    case kTransferProgressColumn:
        return order(Share(x), Share(y));
    case kTransferDoneColumn:
        return order(x.event.done, y.event.done);
    case kTransferRateColumn:
        return order(x.rate, y.rate);
    // A negative time means unknown and becomes the largest value, so 30 seconds sorts before it.
    // In descending order the unknown ones therefore come first.
    case kTransferTimeLeftColumn: {
        // Unknown times after every known one.
        const uint64 p = x.secondsLeft < 0 ? UINT64_MAX : static_cast<uint64>(x.secondsLeft);
        const uint64 q = y.secondsLeft < 0 ? UINT64_MAX : static_cast<uint64>(y.secondsLeft);
        return order(p, q);
    }
    default:
        return 0;
    }
}

// The room the list's rows have beside the scroll bar in a window of width.
float RowsRoom(float width) {
    // DefaultFrame adds the same two amounts to the columns' sum, so a window of that width has
    // exactly the room its columns need.
    return width - B_V_SCROLL_BAR_WIDTH - 4;
}

BRect DefaultFrame() {
    const BRect screen = BScreen().Frame();
    // Wide enough for every column whole, where the screen has the room.
    float columns = 0;
    // Called without a room, so no column has to give way and the sum is the full wish.
    for (const float width : TransferHeader::FittingWidths(*be_plain_font))
        columns += width;
    // The 40 leaves 20 pixels on either side: on a screen 800 wide the window is at most 760 and
    // runs from 20 to 780. The 80 for the height likewise covers the 60 above and 20 below.
    const float width = std::min(
        std::max(TransfersWindow::kDefaultWidth, std::ceil(columns) + B_V_SCROLL_BAR_WIDTH + 4),
        screen.Width() - 40);
    const float height = std::min(TransfersWindow::kDefaultHeight, screen.Height() - 80);
    return BRect(screen.left + 20, screen.top + 60, screen.left + 20 + width,
                 screen.top + 60 + height);
}

// "/home/a" gives "/home", "/a" gives "/", and a path without a slash gives an empty string, which
// OpenFolders skips.
std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

TransfersWindow::TransfersWindow(const Links& given)
    : BWindow(DefaultFrame(), "Transfers", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
      links(given), widths(kDefaultTransferColumnWidths) {
    // A saved place replaces both the default frame and the default widths; without a file name no
    // load is tried.
    const auto place =
        links.placeFile.empty() ? std::nullopt : TransfersWindowPlace::Load(links.placeFile);
    if (place) {
        MoveTo(place->frame.LeftTop());
        ResizeTo(place->frame.Width(), place->frame.Height());
        widths = place->widths;
    }
    SetSizeLimits(TransfersWindowPlace::kMinWidth, TransfersWindowPlace::kMaxSide,
                  TransfersWindowPlace::kMinHeight, TransfersWindowPlace::kMaxSide);
    const BRect bounds = Bounds();
    // Fitted to the width the window really has, which the screen may have cut below what the
    // columns wanted.
    if (!place)
        widths = TransferHeader::FittingWidths(*be_plain_font, RowsRoom(bounds.Width()));

    // The header keeps a pointer to the widths member, as does each row item made in Collect, so a
    // drag in the header reaches the rows without copying.
    header = new TransferHeader(
        BRect(0, 0, bounds.right - B_V_SCROLL_BAR_WIDTH - 2, kHeaderHeight - 1), &widths);
    header->SetSortHook([this](int32 column) { SortBy(column); });
    // list is made only after this hook is set. That works because the hook reads the member when
    // a drag calls it, not now.
    header->SetWidthsHook([this] { list->Invalidate(); });
    AddChild(header);

    list = new TransferListView(BRect(1, kHeaderHeight + 1, bounds.right - B_V_SCROLL_BAR_WIDTH - 1,
                                      bounds.bottom - kButtonBarHeight - 1));
    list->SetSelectionMessage(new BMessage(MSG_TRANSFERS_SELECTED));
    list->SetInvocationMessage(new BMessage(MSG_TRANSFERS_INVOKED));
    AddChild(
        new BScrollView("Transfer Scroll", list, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER));

    // The same commands on a right click, each item enabled as its button.
    auto* menu = new BPopUpMenu("Transfer Commands", false, false);
    // Find Other Sources goes in right after Retry and has a menu item but no button.
    for (const ButtonEntry& entry : kButtons) {
        if (entry.command == MSG_TRANSFERS_CLEAR)
            menu->AddSeparatorItem();
        menu->AddItem(new BMenuItem(entry.label, new BMessage(entry.command)));
        if (entry.command == MSG_TRANSFERS_RETRY)
            menu->AddItem(
                new BMenuItem("Find Other Sources", new BMessage(MSG_TRANSFERS_FIND_SOURCES)));
    }
    // Runs as the menu is about to show. The buttons are brought up to date first, because the
    // loop copies their enabled state to the items.
    list->SetContextMenu(menu, [this](BPopUpMenu* shown, int32) {
        UpdateButtons();
        for (int32 i = 0; i < shown->CountItems(); i++) {
            BMenuItem* item = shown->ItemAt(i);
            // Separators carry no message and so have no command to look up.
            if (item->Message() == nullptr)
                continue;
            if (BButton* button = ButtonFor(item->Command()))
                item->SetEnabled(button->IsEnabled());
            else if (item->Command() == MSG_TRANSFERS_FIND_SOURCES)
                item->SetEnabled(!SelectedWhere(CanFindSources).empty());
        }
    });

    float left = kButtonGap;
    const float top = bounds.bottom - kButtonBarHeight + 8;
    for (const ButtonEntry& entry : kButtons) {
        // A label 30 pixels wide gets the minimum of 70, one of 90 gets 114. After the loop, left
        // stands one gap past the last button and serves as the window's least width.
        const float width = std::max(70.0f, be_plain_font->StringWidth(entry.label) + 24);
        auto* button =
            new BButton(BRect(left, top, left + width, top + 23), entry.label, entry.label,
                        new BMessage(entry.command), B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
        AddChild(button);
        buttons.push_back(button);
        left += width + kButtonGap;
    }
    // Never so narrow that a button goes out of sight.
    SetSizeLimits(std::max(TransfersWindowPlace::kMinWidth, left), TransfersWindowPlace::kMaxSide,
                  TransfersWindowPlace::kMinHeight, TransfersWindowPlace::kMaxSide);
    UpdateButtons();
    if (links.feed != nullptr)
        links.feed->Attach(BMessenger(this), MSG_TRANSFERS_TICK);
    // Fetches what the feed already holds, so that the list doesn't stay empty until the next
    // change.
    PostMessage(MSG_TRANSFERS_TICK);
}

TransfersWindow::~TransfersWindow() {
    // Detached first, so the feed stops sending ticks to a window that is being taken apart.
    if (links.feed != nullptr)
        links.feed->Detach();
    (void)SavePlace();
    // The list does not own its rows: items does.
    list->MakeEmpty();
}

bool TransfersWindow::QuitRequested() {
    (void)SavePlace();
    // Closing goes ahead even if the place could not be saved.
    return true;
}

void TransfersWindow::FrameResized(float, float) {
    // The rows draw in the new width (the constructor resizes before the
    // list is made).
    if (list != nullptr)
        list->Invalidate();
}

bool TransfersWindow::SavePlace() const {
    if (links.placeFile.empty())
        return false;
    TransfersWindowPlace place;
    place.frame = Frame();
    place.widths = widths;
    return place.Save(links.placeFile);
}

TransferRowItem* TransfersWindow::ItemFor(uint64 id) const {
    const auto found = items.find(id);
    return found == items.end() ? nullptr : found->second.get();
}

// Walks the list rather than the map, so the ids come in the order shown on screen.
std::vector<uint64> TransfersWindow::SelectedIds() const {
    std::vector<uint64> ids;
    for (int32 index = 0; index < list->CountItems(); index++) {
        const auto* item = static_cast<TransferRowItem*>(list->ItemAt(index));
        if (item->IsSelected())
            ids.push_back(item->Id());
    }
    return ids;
}

// Both the commands and the enabling of their buttons use this, so the two agree on which rows
// count.
std::vector<uint64> TransfersWindow::SelectedWhere(bool (*fits)(const TransferRow&)) const {
    std::vector<uint64> ids;
    for (int32 index = 0; index < list->CountItems(); index++) {
        const auto* item = static_cast<TransferRowItem*>(list->ItemAt(index));
        if (item->IsSelected() && fits(item->Row()))
            ids.push_back(item->Id());
    }
    return ids;
}

BButton* TransfersWindow::ButtonFor(uint32 command) const {
    for (BButton* button : buttons) {
        if (button->Command() == command)
            return button;
    }
    // Callers must expect null: Find Other Sources, for one, has no button.
    return nullptr;
}

void TransfersWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case MSG_TRANSFERS_TICK:
        Collect();
        return;
    case MSG_TRANSFERS_SELECTED:
        UpdateButtons();
        return;
    case MSG_TRANSFERS_CANCEL:
    case MSG_TRANSFERS_PAUSE:
    case MSG_TRANSFERS_RESUME:
    case MSG_TRANSFERS_RETRY:
    case MSG_TRANSFERS_FIND_SOURCES:
        for (const RowCommand& command : kRowCommands) {
            if (command.what != message->what)
                continue;
            // Rows are tested again when the message arrives, since the Delete key doesn't ask
            // whether the button is enabled and a state may have changed since the click. Selected
            // rows that don't fit are left out, and the rest still go.
            const std::vector<uint64> ids = SelectedWhere(command.fits);
            if (!ids.empty() && links.commands != nullptr)
                (links.commands->*command.send)(ids);
        }
        return;
    case MSG_TRANSFERS_REMOVE: {
        const std::vector<uint64> ids = SelectedWhere(CanRemove);
        if (ids.empty())
            return;
        if (links.commands != nullptr)
            links.commands->Remove(ids);
        if (links.feed != nullptr)
            links.feed->Remove(ids);
        // Collecting here takes the rows out of the list at once instead of at the next tick.
        Collect();
        return;
    }
    case MSG_TRANSFERS_CLEAR:
        if (links.commands != nullptr)
            links.commands->ClearFinished();
        if (links.feed != nullptr)
            links.feed->ClearFinished();
        Collect();
        return;
    case MSG_TRANSFERS_OPEN_FOLDER:
        OpenFolders(SelectedIds());
        return;
    case MSG_TRANSFERS_INVOKED: {
        // A double click (or Enter) on complete downloads opens their folders.
        std::vector<uint64> complete;
        int32 index = -1;
        // The message holds one "index" entry per invoked row, and the search fails after the last
        // one, which ends the loop.
        for (int32 i = 0; message->FindInt32("index", i, &index) == B_OK; i++) {
            const auto* item = static_cast<TransferRowItem*>(list->ItemAt(index));
            // ItemAt gives null for an index outside the list, so the item is checked before its
            // row is read.
            if (item != nullptr && item->Row().event.direction == TransferDirection::Down &&
                item->Row().event.state == TransferState::Complete)
                complete.push_back(item->Id());
        }
        if (!complete.empty())
            OpenFolders(complete);
        return;
    }
    default:
        BWindow::MessageReceived(message);
    }
}

void TransfersWindow::OpenFolders(const std::vector<uint64>& ids) {
    if (links.desktop == nullptr)
        return;
    std::vector<std::string> folders;
    for (const uint64 id : ids) {
        const TransferRowItem* item = ItemFor(id);
        // An id may have left the map, and uploads have no download folder to open.
        if (item == nullptr || item->Row().event.direction != TransferDirection::Down)
            continue;
        const std::string folder = ParentFolder(item->Row().event.localPath);
        // Several files from one folder open it once. The search is linear, but the limit below
        // keeps the list short.
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
        if (folders.size() == kMaxFoldersOpened)
            break;
    }
    // With nothing selected, or no selected download that names a folder, the general download
    // folder opens instead.
    if (folders.empty() && links.downloadFolder) {
        const std::string folder = links.downloadFolder();
        if (!folder.empty())
            folders.push_back(folder);
    }
    for (const std::string& folder : folders)
        (void)links.desktop->OpenFolder(folder);
}

void TransfersWindow::Collect() {
    if (links.feed == nullptr)
        return;
    // The generation from the last call goes in and the new one is kept, so the next call asks
    // only for what came later.
    TransferFeed::Changes changes = links.feed->Collect(generation);
    generation = changes.generation;
    if (changes.removed) {
        // When something was removed, ids lists what remains, and items not among them go. A set
        // makes each lookup quick.
        const std::unordered_set<uint64> kept(changes.ids.begin(), changes.ids.end());
        for (auto it = items.begin(); it != items.end();) {
            if (kept.count(it->first) == 0) {
                // Order matters: erasing from the map destroys the item, and the list would be
                // left with a pointer to freed memory.
                list->RemoveItem(it->second.get());
                it = items.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool added = false;
    for (const TransferRow& row : changes.rows) {
        if (TransferRowItem* item = ItemFor(row.event.id)) {
            // Changing the item in place keeps its selection and its position in the list.
            item->SetRow(row);
            continue;
        }
        auto item = std::make_unique<TransferRowItem>(row, &widths);
        // The list takes the bare pointer before ownership moves into the map. Moving a unique_ptr
        // leaves the item at the same address, so the pointer stays good.
        list->AddItem(item.get());
        items.emplace(row.event.id, std::move(item));
        added = true;
    }
    if (!changes.rows.empty() || changes.removed) {
        // New figures can change the order as much as new rows can, so any change sorts again.
        if (sortColumn >= 0)
            Resort();
        list->Invalidate();
        UpdateButtons();
    }
    // Scrolls to the newest row only while rows stand in order of arrival and none is selected, so
    // as not to move the view away from what the user is looking at.
    if (added && sortColumn < 0 && list->CurrentSelection() < 0)
        list->ScrollToItem(list->CountItems() - 1);
}

void TransfersWindow::SortBy(int32 column) {
    if (column < 0 || column >= static_cast<int32>(kTransferColumnCount))
        return;
    // A first click on a column sorts ascending, a second on the same one descending, and a click
    // on another starts ascending again. The old sortColumn must be compared before the next line
    // replaces it.
    sortAscending = column == sortColumn ? !sortAscending : true;
    sortColumn = column;
    header->SetSortColumn(sortColumn, sortAscending);
    Resort();
    list->Invalidate();
}

void TransfersWindow::Resort() {
    const int32 column = sortColumn;
    const bool ascending = sortAscending;
    // The casts hold because Collect adds nothing but TransferRowItem objects to this list.
    list->SortItems([column, ascending](const BListItem* a, const BListItem* b) {
        const auto* x = static_cast<const TransferRowItem*>(a);
        const auto* y = static_cast<const TransferRowItem*>(b);
        const int order = Compare(*x, *y, column);
        // Equal rows fall back to arrival, oldest first in both directions. Without this, rows
        // with equal values could change places from one refresh to the next.
        if (order == 0)
            return x->Row().arrival < y->Row().arrival;
        return ascending ? order < 0 : order > 0;
    });
}

void TransfersWindow::UpdateButtons() {
    // With no selection the scans below are skipped. Open Folder is not switched here, as
    // OpenFolders can fall back to the download folder without a selection.
    const bool any = list->CurrentSelection() >= 0;
    auto enable = [this](uint32 command, bool on) {
        if (BButton* button = ButtonFor(command))
            button->SetEnabled(on);
    };
    enable(MSG_TRANSFERS_CANCEL, any && !SelectedWhere(CanCancel).empty());
    enable(MSG_TRANSFERS_PAUSE, any && !SelectedWhere(CanPause).empty());
    enable(MSG_TRANSFERS_RESUME, any && !SelectedWhere(CanResume).empty());
    enable(MSG_TRANSFERS_RETRY, any && !SelectedWhere(CanRetry).empty());
    enable(MSG_TRANSFERS_REMOVE, any && !SelectedWhere(CanRemove).empty());
    // Clear Finished doesn't depend on the selection, so this looks through the whole map for one
    // row that can be removed.
    bool finished = false;
    for (const auto& [id, item] : items)
        finished = finished || CanRemove(item->Row());
    enable(MSG_TRANSFERS_CLEAR, finished);
}
