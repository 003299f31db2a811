#pragma once

#include <vector>

#include "kits/interface/View.h"

class BMenuItem;
class BHandler;

enum menu_layout {
    B_ITEMS_IN_ROW,
    B_ITEMS_IN_COLUMN,
    B_ITEMS_IN_MATRIX,
};

// A list of menu items. A menu owns its items (and their submenus). A menu
// in radio mode keeps at most one item marked: choosing an item marks it.
// With the label taken from the marked item, the item that opens the menu
// (its superitem, e.g. a BMenuField's button) shows the marked item's label.
//
// Menus are not views of the window's tree: they are shown by the menu bar
// or menu field that holds them and share their window's lock.
class BMenu : public BView {
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BMenu() override;

    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    // Adds an item that opens submenu.
    bool AddItem(BMenu* submenu);
    bool AddSeparatorItem();
    // Removes without destroying.
    bool RemoveItem(BMenuItem* item);
    BMenuItem* RemoveItem(int32 index);
    bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

    int32 CountItems() const { return static_cast<int32>(items_.size()); }
    BMenuItem* ItemAt(int32 index) const;
    BMenu* SubmenuAt(int32 index) const;
    int32 IndexOf(const BMenuItem* item) const;
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindItem(uint32 command) const;
    BMenuItem* FindMarked() const;

    status_t SetTargetForItems(BHandler* target);
    void SetRadioMode(bool on);
    bool IsRadioMode() const { return radioMode_; }
    void SetLabelFromMarked(bool on);
    bool IsLabelFromMarked() const { return labelFromMarked_; }
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    menu_layout Layout() const { return layout_; }

    BMenuItem* Superitem() const { return superitem_; }
    BMenu* Supermenu() const;

    // The window whose lock guards the menu, or null.
    BWindow* MenuWindow() const;

    // What choosing item does (the renderer calls it on the window's thread
    // when the user picks it): marks it in a radio menu, then invokes it.
    void ItemChosen(BMenuItem* item);

protected:
    // For menus that are views of the window's tree (BMenuBar).
    BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout);

    friend class BMenuItem;
    friend class BMenuBar;
    friend class BMenuField;
    friend class BListView;
    void MenuChanged();
    void SetOwnerView(BView* owner);
    void MarkChanged(BMenuItem* item);

private:
    std::vector<BMenuItem*> items_;
    menu_layout layout_;
    bool radioMode_ = false;
    bool labelFromMarked_ = false;
    bool enabled_ = true;
    BMenuItem* superitem_ = nullptr;
    BView* owner_ = nullptr;
};
