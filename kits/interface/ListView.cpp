#include "kits/interface/ListView.h"

#include <algorithm>
#include <memory>

#include "kits/app/Message.h"
#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/ListItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"

BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags), type_(type) {}

BListView::~BListView() {
    // The menu's items look for their window through the list.
    if (contextMenu_ != nullptr)
        contextMenu_->SetOwnerView(nullptr);
}

bool BListView::AddItem(BListItem* item) {
    return AddItem(item, CountItems());
}

bool BListView::AddItem(BListItem* item, int32 index) {
    if (item == nullptr || index < 0 || index > CountItems())
        return false;
    BFont font;
    GetFont(&font);
    item->Update(this, &font);
    items_.insert(items_.begin() + index, item);
    tops_.insert(tops_.begin() + index, 0.0f);
    RecomputeTops(index);
    ItemsChanged();
    return true;
}

bool BListView::RemoveItem(BListItem* item) {
    const int32 index = IndexOf(item);
    return index >= 0 && RemoveItem(index) != nullptr;
}

BListItem* BListView::RemoveItem(int32 index) {
    BListItem* item = ItemAt(index);
    if (item == nullptr)
        return nullptr;
    RemoveItems(index, 1);
    return item;
}

bool BListView::DeleteItem(int32 index) {
    const std::unique_ptr<BListItem> item(RemoveItem(index));
    return item != nullptr;
}

void BListView::DeleteAllItems() {
    while (CountItems() > 0)
        (void)DeleteItem(CountItems() - 1);
}

bool BListView::RemoveItems(int32 index, int32 count) {
    if (index < 0 || count < 0 || index >= CountItems())
        return false;
    count = std::min(count, CountItems() - index);
    bool selectionChanged = false;
    for (int32 i = index; i < index + count; i++) {
        BListItem* item = items_[static_cast<size_t>(i)];
        if (item->IsSelected()) {
            item->Deselect();
            selectionChanged = true;
        }
        if (item == anchor_)
            anchor_ = nullptr;
        if (item == cursor_)
            cursor_ = nullptr;
    }
    items_.erase(items_.begin() + index, items_.begin() + index + count);
    tops_.erase(tops_.begin() + index, tops_.begin() + index + count);
    RecomputeTops(index);
    ItemsChanged();
    if (selectionChanged)
        SelectionChanged();
    return true;
}

void BListView::MakeEmpty() {
    if (items_.empty())
        return;
    RemoveItems(0, CountItems());
}

void BListView::SortItems(
    const std::function<bool(const BListItem* a, const BListItem* b)>& before) {
    if (items_.size() < 2)
        return;
    std::stable_sort(items_.begin(), items_.end(), before);
    RecomputeTops(0);
    ItemsChanged();
}

BListItem* BListView::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems())
        return nullptr;
    return items_[static_cast<size_t>(index)];
}

int32 BListView::IndexOf(const BListItem* item) const {
    auto at = std::find(items_.begin(), items_.end(), item);
    return at == items_.end() ? -1 : static_cast<int32>(at - items_.begin());
}

int32 BListView::IndexOf(BPoint point) const {
    const int32 index = FirstRowAtOrBelow(point.y);
    if (index >= CountItems() || point.y < 0)
        return -1;
    return index;
}

BRect BListView::ItemFrame(int32 index) const {
    BListItem* item = ItemAt(index);
    if (item == nullptr)
        return BRect();
    const float top = tops_[static_cast<size_t>(index)];
    return BRect(0, top, Bounds().Width(), top + item->Height() - 1);
}

float BListView::ItemsHeight() const {
    if (items_.empty())
        return 0;
    return tops_.back() + items_.back()->Height();
}

int32 BListView::FirstRowAtOrBelow(float y) const {
    // tops_ grows with the index, and so does each row's bottom.
    int32 low = 0;
    int32 high = CountItems();
    while (low < high) {
        const int32 mid = low + (high - low) / 2;
        const float bottom =
            tops_[static_cast<size_t>(mid)] + items_[static_cast<size_t>(mid)]->Height() - 1;
        if (bottom < y)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void BListView::RecomputeTops(int32 from) {
    float top = from > 0 ? tops_[static_cast<size_t>(from - 1)] +
                               items_[static_cast<size_t>(from - 1)]->Height()
                         : 0;
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < items_.size(); i++) {
        tops_[i] = top;
        top += items_[i]->Height();
    }
}

void BListView::ItemsChanged() {
    itemsChangeCount_++;
    Invalidate();
}

void BListView::Select(int32 index, bool extend) {
    BListItem* target = ItemAt(index);
    if (target == nullptr)
        return;
    anchor_ = cursor_ = target;
    const bool only = !extend || type_ == B_SINGLE_SELECTION_LIST;
    if (SetSelectedRows([&](int32 i) { return i == index || (!only && IsItemSelected(i)); }))
        SelectionDone();
}

void BListView::Select(int32 start, int32 finish, bool extend) {
    if (ItemAt(start) == nullptr || ItemAt(finish) == nullptr)
        return;
    if (type_ == B_SINGLE_SELECTION_LIST) {
        Select(finish);
        return;
    }
    const int32 low = std::min(start, finish);
    const int32 high = std::max(start, finish);
    if (SetSelectedRows(
            [&](int32 i) { return (i >= low && i <= high) || (extend && IsItemSelected(i)); }))
        SelectionDone();
}

void BListView::SelectAll() {
    if (type_ == B_MULTIPLE_SELECTION_LIST && !items_.empty())
        Select(0, CountItems() - 1, false);
}

void BListView::Deselect(int32 index) {
    BListItem* item = ItemAt(index);
    if (item == nullptr || !item->IsSelected())
        return;
    item->Deselect();
    SelectionDone();
}

void BListView::DeselectAll() {
    if (SetSelectedRows([](int32) { return false; }))
        SelectionDone();
}

bool BListView::SetSelectedRows(const std::function<bool(int32 index)>& wanted) {
    // Decided for every row first: wanted may ask what is selected now.
    std::vector<bool> next(items_.size());
    for (size_t i = 0; i < items_.size(); i++)
        next[i] = wanted(static_cast<int32>(i));
    bool changed = false;
    for (size_t i = 0; i < items_.size(); i++) {
        if (items_[i]->IsSelected() == next[i])
            continue;
        changed = true;
        if (next[i])
            items_[i]->Select();
        else
            items_[i]->Deselect();
    }
    return changed;
}

void BListView::SelectionDone() {
    ItemsChanged();
    SelectionChanged();
    SendSelection();
}

int32 BListView::AnchorIndex() const {
    return anchor_ != nullptr ? IndexOf(anchor_) : -1;
}

int32 BListView::CursorIndex() const {
    if (cursor_ != nullptr)
        return IndexOf(cursor_);
    return CurrentSelection();
}

void BListView::ClickRow(int32 index, uint32 modifiers) {
    BListItem* item = ItemAt(index);
    if (item == nullptr) {
        DeselectAll();
        return;
    }
    const bool multiple = type_ == B_MULTIPLE_SELECTION_LIST;
    const bool command = multiple && (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) != 0;
    const bool shift = multiple && (modifiers & B_SHIFT_KEY) != 0;
    if (shift) {
        const int32 anchor = AnchorIndex();
        cursor_ = item;
        Select(anchor >= 0 ? anchor : index, index, command);
        if (anchor < 0)
            anchor_ = item;
        return;
    }
    if (command) {
        anchor_ = cursor_ = item;
        if (item->IsSelected())
            Deselect(index);
        else
            Select(index, true);
        return;
    }
    Select(index);
}

void BListView::MoveSelection(int32 delta, uint32 modifiers) {
    if (items_.empty())
        return;
    const int32 cursor = CursorIndex();
    const int32 next = cursor < 0 ? 0 : std::clamp(cursor + delta, 0, CountItems() - 1);
    const int32 anchor = AnchorIndex();
    if (type_ == B_MULTIPLE_SELECTION_LIST && (modifiers & B_SHIFT_KEY) != 0 && anchor >= 0) {
        cursor_ = ItemAt(next);
        Select(anchor, next, false);
    } else {
        Select(next);
    }
    ScrollToItem(next);
}

bool BListView::IsItemSelected(int32 index) const {
    BListItem* item = ItemAt(index);
    return item != nullptr && item->IsSelected();
}

int32 BListView::CurrentSelection(int32 index) const {
    if (index < 0)
        return -1;
    for (int32 i = 0; i < CountItems(); i++) {
        if (items_[static_cast<size_t>(i)]->IsSelected() && index-- == 0)
            return i;
    }
    return -1;
}

void BListView::SetSelectionMessage(BMessage* message) {
    selectionMessage_.reset(message);
}

uint32 BListView::SelectionCommand() const {
    return selectionMessage_ != nullptr ? selectionMessage_->what : 0;
}

void BListView::SetInvocationMessage(BMessage* message) {
    SetMessage(message);
}

status_t BListView::Invoke(BMessage* message) {
    BMessage* model = message != nullptr ? message : Message();
    if (model == nullptr)
        return B_BAD_VALUE;
    BMessage copy(*model);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    for (int32 i = 0, selected; (selected = CurrentSelection(i)) >= 0; i++)
        copy.AddInt32("index", selected);
    return BInvoker::Invoke(&copy);
}

void BListView::SendSelection() {
    if (selectionMessage_ != nullptr)
        Invoke(selectionMessage_.get());
}

void BListView::SetContextMenu(BPopUpMenu* menu,
                               std::function<void(BPopUpMenu* menu, int32 index)> prepare) {
    if (contextMenu_ != nullptr)
        contextMenu_->SetOwnerView(nullptr);
    contextMenu_.reset(menu);
    prepareContextMenu_ = std::move(prepare);
    if (contextMenu_ != nullptr)
        contextMenu_->SetOwnerView(this);
    ModelChanged();
}

void BListView::OpenContextMenu(int32 index, BPoint where) {
    BListItem* item = ItemAt(index);
    if (item == nullptr) {
        DeselectAll();
        return;
    }
    if (!item->IsSelected())
        Select(index);
    if (contextMenu_ == nullptr)
        return;
    if (prepareContextMenu_)
        prepareContextMenu_(contextMenu_.get(), index);
    contextMenuPoint_ = where;
    contextMenuRequests_++;
    ModelChanged();
}

void BListView::ScrollToSelection() {
    ScrollToItem(CurrentSelection());
}

void BListView::ScrollToItem(int32 index) {
    if (ItemAt(index) == nullptr)
        return;
    scrollTarget_ = index;
    scrollRequests_++;
    ModelChanged();
}

void BListView::InvalidateItem(int32 index) {
    if (ItemAt(index) != nullptr)
        ItemsChanged();
}

void BListView::SelectionChanged() {}

void BListView::Draw(BRect updateRect) {
    const rgb_color high = HighColor();
    const rgb_color low = LowColor();
    const BPoint pen = PenLocation();
    for (int32 i = FirstRowAtOrBelow(updateRect.top); i < CountItems(); i++) {
        if (tops_[static_cast<size_t>(i)] > updateRect.bottom)
            break;
        items_[static_cast<size_t>(i)]->DrawItem(this, ItemFrame(i), true);
        SetHighColor(high);
        SetLowColor(low);
        MovePenTo(pen);
    }
}

void BListView::AttachedToWindow() {
    BView::AttachedToWindow();
    if (!Messenger().IsValid())
        SetTarget(Window());
}

void BListView::FrameResized(float newWidth, float newHeight) {
    BView::FrameResized(newWidth, newHeight);
}

void BListView::SetFont(const BFont* font, uint32 properties) {
    BView::SetFont(font, properties);
    BFont current;
    GetFont(&current);
    for (BListItem* item : items_)
        item->Update(this, &current);
    RecomputeTops(0);
    ItemsChanged();
}
