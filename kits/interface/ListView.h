#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kits/app/Invoker.h"
#include "kits/interface/View.h"
#include "kits/support/SupportDefs.h"

class BListItem;
class BMessage;
class BPopUpMenu;

enum list_view_type {
    B_SINGLE_SELECTION_LIST,
    B_MULTIPLE_SELECTION_LIST,
};

// A vertical list of items that draw their own rows, stacked from y 0 in
// the list's coordinates, each as high as the item's Height(). The list
// never owns its items: removing them does not destroy them.
//
// Draw(update) draws only the rows that meet update, so a list of any
// length costs only the rows on the screen. A click selects a row, a
// double click invokes the list (its invocation message, as BInvoker).
// A multiple-selection list also takes Shift (a range from the row last
// clicked), Control (one row on or off) and Select All. A right click on
// a row selects it (keeping a selection it is part of) and opens the
// list's context menu, whose chosen item posts its message as any menu
// item does.
class BListView : public BView, public BInvoker {
public:
    BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
    ~BListView() override;

    bool AddItem(BListItem* item);
    // Inserts before index; index == CountItems() appends.
    bool AddItem(BListItem* item, int32 index);
    bool RemoveItem(BListItem* item);
    BListItem* RemoveItem(int32 index);
    bool RemoveItems(int32 index, int32 count);
    // The list never owns its items; for a caller whose items live only in
    // the list, these remove them and destroy them too.
    bool DeleteItem(int32 index);
    void DeleteAllItems();
    // Removes every item (none is destroyed).
    void MakeEmpty();
    // Puts the items in the order before gives (a strict weak order: true
    // when a goes before b), keeping the order of items it holds equal.
    // Selected items stay selected; no selection hook or message runs.
    void SortItems(const std::function<bool(const BListItem* a, const BListItem* b)>& before);

    int32 CountItems() const { return static_cast<int32>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    BListItem* ItemAt(int32 index) const;
    BListItem* FirstItem() const { return ItemAt(0); }
    BListItem* LastItem() const { return ItemAt(CountItems() - 1); }
    int32 IndexOf(const BListItem* item) const;
    // The row under point (list coordinates), or -1.
    int32 IndexOf(BPoint point) const;
    bool HasItem(const BListItem* item) const { return IndexOf(item) >= 0; }
    // The row's rectangle in list coordinates; invalid for a bad index.
    BRect ItemFrame(int32 index) const;
    // The height of all rows together.
    float ItemsHeight() const;

    // Selects index (deselecting the others unless extend), calls
    // SelectionChanged and sends the selection message.
    void Select(int32 index, bool extend = false);
    // Selects the rows from start to finish (either may be the larger) at
    // once: one SelectionChanged, one selection message. The others are
    // deselected unless extend. A single-selection list selects finish.
    void Select(int32 start, int32 finish, bool extend);
    // Every row of a multiple-selection list.
    void SelectAll();
    void Deselect(int32 index);
    void DeselectAll();
    // What a click on row index does with the keys in modifiers held: alone
    // it selects the row and makes it the anchor; with B_COMMAND_KEY (or
    // B_CONTROL_KEY) it turns the row on or off; with B_SHIFT_KEY it selects
    // the rows from the anchor to it, added to the selection when the
    // command key is held too. A click beside the rows deselects all.
    void ClickRow(int32 index, uint32 modifiers = 0);
    // The arrow keys: moves the selection delta rows from the row the keys
    // last reached; with B_SHIFT_KEY the rows from the anchor to there are
    // selected. Brings the row into view.
    void MoveSelection(int32 delta, uint32 modifiers = 0);
    bool IsItemSelected(int32 index) const;
    // The index-th selected row, or -1 when there are not that many.
    int32 CurrentSelection(int32 index = 0) const;
    list_view_type ListType() const { return type_; }

    void SetSelectionMessage(BMessage* message);
    BMessage* SelectionMessage() const { return selectionMessage_.get(); }
    uint32 SelectionCommand() const;
    void SetInvocationMessage(BMessage* message);
    BMessage* InvocationMessage() const { return Message(); }
    uint32 InvocationCommand() const { return Command(); }
    // Sends a copy of message (or of the invocation message) with "when",
    // "source" and "index" (the selected rows) added.
    status_t Invoke(BMessage* message = nullptr) override;

    // The menu a right click on a row opens; the list owns it (null: none).
    // Items without a target post their messages to the list's window.
    // prepare, when given, runs on the window's thread with the window
    // locked after the click's selection and before the menu shows, with
    // the row clicked, so the window can enable or rename items.
    void SetContextMenu(BPopUpMenu* menu,
                        std::function<void(BPopUpMenu* menu, int32 index)> prepare = {});
    BPopUpMenu* ContextMenu() const { return contextMenu_.get(); }
    // A right click at where (list coordinates) on row index: selects the
    // row unless it is selected already, then asks the renderer to show
    // the context menu there. Beside the rows it only deselects all.
    void OpenContextMenu(int32 index, BPoint where);

    // Asks the renderer to bring the row, or the first selected row, into view.
    void ScrollToSelection();
    void ScrollToItem(int32 index);
    void InvalidateItem(int32 index);

    // Hooks.
    virtual void SelectionChanged();
    // Draws the rows that meet updateRect: for each, DrawItem(this, row
    // frame, true), with the list's colours and pen restored afterwards.
    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;
    void FrameResized(float newWidth, float newHeight) override;
    void SetFont(const BFont* font, uint32 properties = B_FONT_ALL) override;

    // For the renderers: grows when rows are added, removed or change;
    // the row to bring into view after a ScrollToSelection, with the count
    // of such requests.
    uint32 ItemsChangeCount() const { return itemsChangeCount_; }
    int32 ScrollTarget() const { return scrollTarget_; }
    uint32 ScrollRequests() const { return scrollRequests_; }
    // The first row whose bottom is at or below y, or CountItems().
    int32 FirstRowAtOrBelow(float y) const;
    // Grows each time the context menu is to be shown at ContextMenuPoint().
    uint32 ContextMenuRequests() const { return contextMenuRequests_; }
    BPoint ContextMenuPoint() const { return contextMenuPoint_; }

private:
    void RecomputeTops(int32 from);
    void ItemsChanged();
    void SendSelection();
    // Selects exactly the rows for which wanted holds; true when any changed.
    bool SetSelectedRows(const std::function<bool(int32 index)>& wanted);
    void SelectionDone();
    int32 AnchorIndex() const;
    int32 CursorIndex() const;

    list_view_type type_;
    std::vector<BListItem*> items_;
    std::vector<float> tops_;
    std::unique_ptr<BMessage> selectionMessage_;
    uint32 itemsChangeCount_ = 0;
    int32 scrollTarget_ = -1;
    uint32 scrollRequests_ = 0;
    // The row a shifted click or arrow counts from, and the row the arrow
    // keys last reached; null when none (cleared when they are removed).
    BListItem* anchor_ = nullptr;
    BListItem* cursor_ = nullptr;
    std::unique_ptr<BPopUpMenu> contextMenu_;
    std::function<void(BPopUpMenu*, int32)> prepareContextMenu_;
    uint32 contextMenuRequests_ = 0;
    BPoint contextMenuPoint_;
};
