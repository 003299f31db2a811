#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kits/interface/Window.h"
#include "transfer/TransferRows.h"
#include "windows/transfer/TransferColumns.h"

class BButton;
class BListView;
class TransferCommands;
class TransferFeed;
class TransferHeader;
class TransferRowItem;
namespace kits {
class Desktop;
}

// Messages of the transfers window: the feed's tick, and the user's
// commands on the selected rows (buttons, keys).
enum : uint32 {
    MSG_TRANSFERS_TICK = 'QVtk',
    MSG_TRANSFERS_CANCEL = 'QVtc',
    MSG_TRANSFERS_PAUSE = 'QVtp',
    MSG_TRANSFERS_RESUME = 'QVtu',
    MSG_TRANSFERS_RETRY = 'QVty',
    MSG_TRANSFERS_FIND_SOURCES = 'QVtf',
    MSG_TRANSFERS_REMOVE = 'QVtm',
    MSG_TRANSFERS_CLEAR = 'QVtx',
    MSG_TRANSFERS_OPEN_FOLDER = 'QVto',
    MSG_TRANSFERS_INVOKED = 'QVti',
    MSG_TRANSFERS_SELECTED = 'QVts',
};

// The window titled "Transfers": every download and upload of the run in
// one list, newest at the bottom, sortable by any column, with commands on
// the selected rows. Its rows come from the feed (which keeps them while
// the window is closed) at most a few times a second; its commands go to
// the services through TransferCommands; folders open through the desktop.
// It remembers its frame and column widths in placeFile.
class TransfersWindow : public BWindow {
public:
    struct Links {
        TransferFeed* feed = nullptr;
        TransferCommands* commands = nullptr;
        kits::Desktop* desktop = nullptr;
        // The download folder, opened when no download is selected.
        std::function<std::string()> downloadFolder;
        // The window's state file; none kept when empty.
        std::string placeFile;
    };

    static constexpr float kDefaultWidth = 980;
    static constexpr float kDefaultHeight = 420;
    // The folders one Open Folder opens at most.
    static constexpr size_t kMaxFoldersOpened = 4;

    explicit TransfersWindow(const Links& links);
    // Saves the place.
    ~TransfersWindow() override;

    // Run on the window thread.
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void FrameResized(float width, float height) override;

    // What a click on column's title does: sorts by it, or reverses the
    // order when the list is sorted by it already. Window locked.
    void SortBy(int32 column);
    int32 SortColumn() const { return sortColumn; }
    bool SortAscending() const { return sortAscending; }

    // The window locked, for tests and the renderer's hooks.
    BListView* List() const { return list; }
    TransferHeader* Header() const { return header; }
    TransferRowItem* ItemFor(uint64 id) const;
    // The selected rows' ids, top to bottom.
    std::vector<uint64> SelectedIds() const;
    BButton* ButtonFor(uint32 command) const;
    const TransferColumnWidths& Widths() const { return widths; }
    // Saves the frame and the widths now.
    bool SavePlace() const;

private:
    void Collect();
    void UpdateButtons();
    std::vector<uint64> SelectedWhere(bool (*fits)(const TransferRow&)) const;
    void OpenFolders(const std::vector<uint64>& ids);
    void Resort();

    Links links;
    TransferColumnWidths widths;
    TransferHeader* header = nullptr;
    BListView* list = nullptr;
    std::vector<BButton*> buttons;
    std::unordered_map<uint64, std::unique_ptr<TransferRowItem>> items;
    uint64 generation = 0;
    int32 sortColumn = -1;
    bool sortAscending = true;
};
