#include "kits/support/List.h"

#include <algorithm>
#include <cstdlib>

BList::BList(int32 initialAllocation) {
    items_.reserve(static_cast<size_t>(std::max<int32>(initialAllocation, 0)));
}

BList::BList(const BList& other) = default;
BList& BList::operator=(const BList& other) = default;
BList::~BList() = default;

bool BList::AddItem(void* item) {
    items_.push_back(item);
    return true;
}

bool BList::AddItem(void* item, int32 index) {
    if (index < 0 || index > CountItems())
        return false;
    items_.insert(items_.begin() + index, item);
    return true;
}

bool BList::AddList(const BList* list) {
    return AddList(list, CountItems());
}

bool BList::AddList(const BList* list, int32 index) {
    if (list == nullptr || index < 0 || index > CountItems())
        return false;
    const std::vector<void*> copy = list->items_; // the list may be this one
    items_.insert(items_.begin() + index, copy.begin(), copy.end());
    return true;
}

void* BList::RemoveItem(int32 index) {
    if (index < 0 || index >= CountItems())
        return nullptr;
    void* item = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

bool BList::RemoveItem(void* item) {
    const int32 index = IndexOf(item);
    if (index < 0)
        return false;
    items_.erase(items_.begin() + index);
    return true;
}

bool BList::RemoveItems(int32 index, int32 count) {
    if (index < 0 || index > CountItems() || count < 0)
        return false;
    const int32 end = index + std::min(count, CountItems() - index); // no overflow
    items_.erase(items_.begin() + index, items_.begin() + end);
    return true;
}

bool BList::ReplaceItem(int32 index, void* item) {
    if (index < 0 || index >= CountItems())
        return false;
    items_[static_cast<size_t>(index)] = item;
    return true;
}

bool BList::SwapItems(int32 indexA, int32 indexB) {
    if (indexA < 0 || indexA >= CountItems() || indexB < 0 || indexB >= CountItems())
        return false;
    std::swap(items_[static_cast<size_t>(indexA)], items_[static_cast<size_t>(indexB)]);
    return true;
}

bool BList::MoveItem(int32 fromIndex, int32 toIndex) {
    if (fromIndex < 0 || fromIndex >= CountItems() || toIndex < 0 || toIndex >= CountItems())
        return false;
    void* item = items_[static_cast<size_t>(fromIndex)];
    items_.erase(items_.begin() + fromIndex);
    items_.insert(items_.begin() + toIndex, item);
    return true;
}

void BList::MakeEmpty() {
    items_.clear();
}

void* BList::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems())
        return nullptr;
    return items_[static_cast<size_t>(index)];
}

void* BList::FirstItem() const {
    return items_.empty() ? nullptr : items_.front();
}

void* BList::LastItem() const {
    return items_.empty() ? nullptr : items_.back();
}

void* BList::Items() const {
    return const_cast<void**>(items_.data());
}

int32 BList::IndexOf(void* item) const {
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int32>(found - items_.begin());
}

void BList::SortItems(int (*compare)(const void*, const void*)) {
    if (compare == nullptr || items_.size() < 2)
        return;
    std::stable_sort(items_.begin(), items_.end(),
                     [compare](void* const& a, void* const& b) { return compare(&a, &b) < 0; });
}

void BList::DoForEach(bool (*func)(void* item)) {
    if (func == nullptr)
        return;
    for (void* item : std::vector<void*>(items_)) {
        if (func(item))
            break;
    }
}

void BList::DoForEach(bool (*func)(void* item, void* arg), void* arg) {
    if (func == nullptr)
        return;
    for (void* item : std::vector<void*>(items_)) {
        if (func(item, arg))
            break;
    }
}
