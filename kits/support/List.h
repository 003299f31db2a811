#pragma once

#include <vector>

#include "kits/support/SupportDefs.h"

// An ordered list of untyped pointers. The list never owns its items.
class BList {
public:
    explicit BList(int32 initialAllocation = 20);
    BList(const BList& other);
    BList& operator=(const BList& other);
    virtual ~BList();

    bool AddItem(void* item);
    // Inserts before index; index == CountItems() appends. False when out of range.
    bool AddItem(void* item, int32 index);
    bool AddList(const BList* list);
    bool AddList(const BList* list, int32 index);

    // The removed item, or nullptr when index is out of range.
    void* RemoveItem(int32 index);
    // Removes the first occurrence; false when the item is not in the list.
    bool RemoveItem(void* item);
    bool RemoveItems(int32 index, int32 count);
    bool ReplaceItem(int32 index, void* item);
    bool SwapItems(int32 indexA, int32 indexB);
    bool MoveItem(int32 fromIndex, int32 toIndex);
    void MakeEmpty();

    // nullptr when index is out of range.
    void* ItemAt(int32 index) const;
    void* ItemAtFast(int32 index) const { return items_[static_cast<size_t>(index)]; }
    void* FirstItem() const;
    void* LastItem() const;
    void* Items() const;

    bool HasItem(void* item) const { return IndexOf(item) >= 0; }
    // -1 when the item is not in the list.
    int32 IndexOf(void* item) const;
    int32 CountItems() const { return static_cast<int32>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }

    // compare receives pointers to two item slots, as qsort does.
    void SortItems(int (*compare)(const void*, const void*));
    // Calls func for each item until it returns true.
    void DoForEach(bool (*func)(void* item));
    void DoForEach(bool (*func)(void* item, void* arg), void* arg);

private:
    std::vector<void*> items_;
};
