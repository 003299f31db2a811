#include "kits/interface/Menu.h"

#include <algorithm>
#include <cstring>

#include "kits/app/Message.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/Window.h"

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_NONE, B_WILL_DRAW), layout_(layout) {
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout)
    : BView(frame, name, resizingMode, flags), layout_(layout) {
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenu::~BMenu() {
    std::vector<BMenuItem*> items;
    items.swap(items_);
    for (BMenuItem* item : items) {
        item->menu_ = nullptr;
        delete item;
    }
    if (superitem_ != nullptr && superitem_->submenu_ == this)
        superitem_->submenu_ = nullptr;
}

bool BMenu::AddItem(BMenuItem* item) {
    return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index) {
    if (item == nullptr || item->menu_ != nullptr || index < 0 || index > CountItems())
        return false;
    items_.insert(items_.begin() + index, item);
    item->menu_ = this;
    if (item->marked_)
        MarkChanged(item);
    MenuChanged();
    return true;
}

bool BMenu::AddItem(BMenu* submenu) {
    if (submenu == nullptr)
        return false;
    return AddItem(new BMenuItem(submenu));
}

bool BMenu::AddSeparatorItem() {
    return AddItem(new BSeparatorItem());
}

bool BMenu::RemoveItem(BMenuItem* item) {
    auto at = std::find(items_.begin(), items_.end(), item);
    if (at == items_.end())
        return false;
    items_.erase(at);
    item->menu_ = nullptr;
    MenuChanged();
    return true;
}

BMenuItem* BMenu::RemoveItem(int32 index) {
    BMenuItem* item = ItemAt(index);
    if (item != nullptr)
        RemoveItem(item);
    return item;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems) {
    if (index < 0 || count < 0 || index + count > CountItems())
        return false;
    for (int32 i = 0; i < count; i++) {
        BMenuItem* item = RemoveItem(index);
        if (deleteItems)
            delete item;
    }
    return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems())
        return nullptr;
    return items_[static_cast<size_t>(index)];
}

BMenu* BMenu::SubmenuAt(int32 index) const {
    BMenuItem* item = ItemAt(index);
    return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const {
    auto at = std::find(items_.begin(), items_.end(), item);
    return at == items_.end() ? -1 : static_cast<int32>(at - items_.begin());
}

BMenuItem* BMenu::FindItem(const char* label) const {
    if (label == nullptr)
        return nullptr;
    for (BMenuItem* item : items_) {
        if (std::strcmp(item->Label(), label) == 0)
            return item;
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->FindItem(label))
                return found;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const {
    for (BMenuItem* item : items_) {
        if (item->Message() != nullptr && item->Command() == command)
            return item;
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->FindItem(command))
                return found;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindMarked() const {
    for (BMenuItem* item : items_) {
        if (item->IsMarked())
            return item;
    }
    return nullptr;
}

status_t BMenu::SetTargetForItems(BHandler* target) {
    for (BMenuItem* item : items_) {
        const status_t status = item->SetTarget(target);
        if (status != B_OK)
            return status;
    }
    return B_OK;
}

void BMenu::SetRadioMode(bool on) {
    radioMode_ = on;
    if (!on)
        labelFromMarked_ = false;
}

void BMenu::SetLabelFromMarked(bool on) {
    labelFromMarked_ = on;
    if (on)
        radioMode_ = true;
}

void BMenu::SetEnabled(bool enabled) {
    enabled_ = enabled;
    MenuChanged();
}

BMenu* BMenu::Supermenu() const {
    return superitem_ != nullptr ? superitem_->Menu() : nullptr;
}

BWindow* BMenu::MenuWindow() const {
    const BMenu* menu = this;
    while (menu->Supermenu() != nullptr)
        menu = menu->Supermenu();
    if (menu->Window() != nullptr)
        return menu->Window();
    return menu->owner_ != nullptr ? menu->owner_->Window() : nullptr;
}

void BMenu::ItemChosen(BMenuItem* item) {
    if (item == nullptr || item->menu_ != this)
        return;
    if (radioMode_)
        item->SetMarked(true);
    item->Invoke();
}

void BMenu::MenuChanged() {
    if (BWindow* window = MenuWindow())
        window->ModelChanged();
}

void BMenu::SetOwnerView(BView* owner) {
    owner_ = owner;
}

void BMenu::MarkChanged(BMenuItem* item) {
    if (!item->IsMarked())
        return;
    if (radioMode_) {
        for (BMenuItem* other : items_) {
            if (other != item && other->marked_) {
                other->marked_ = false;
            }
        }
    }
    if (labelFromMarked_ && superitem_ != nullptr)
        superitem_->SetLabel(item->Label());
}
