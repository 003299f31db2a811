#include "kits/interface/MenuItem.h"

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Menu.h"
#include "kits/interface/ViewToken.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : token_(kits::NextInterfaceToken()), label_(label != nullptr ? label : ""),
      shortcut_(shortcut), modifiers_(modifiers) {
    SetMessage(message);
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : token_(kits::NextInterfaceToken()), submenu_(submenu) {
    SetMessage(message);
    if (submenu != nullptr) {
        label_ = submenu->Name();
        submenu->superitem_ = this;
    }
}

BMenuItem::BMenuItem() : token_(kits::NextInterfaceToken()), separator_(true) {}

BMenuItem::~BMenuItem() {
    if (menu_ != nullptr)
        menu_->RemoveItem(this);
    delete submenu_;
}

void BMenuItem::SetLabel(const char* label) {
    label_ = label != nullptr ? label : "";
    ModelChanged();
}

void BMenuItem::SetMarked(bool marked) {
    if (marked == marked_)
        return;
    marked_ = marked;
    if (menu_ != nullptr)
        menu_->MarkChanged(this);
    ModelChanged();
}

void BMenuItem::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    ModelChanged();
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers) {
    shortcut_ = shortcut;
    modifiers_ = modifiers;
    ModelChanged();
}

char BMenuItem::Shortcut(uint32* modifiers) const {
    if (modifiers != nullptr)
        *modifiers = modifiers_;
    return shortcut_;
}

BWindow* BMenuItem::Window() const {
    if (menu_ != nullptr)
        return menu_->MenuWindow();
    if (submenu_ != nullptr)
        return submenu_->MenuWindow();
    return nullptr;
}

status_t BMenuItem::Invoke(BMessage* message) {
    BMessage* model = message != nullptr ? message : Message();
    if (model == nullptr)
        return B_BAD_VALUE;
    BMessage copy(*model);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("index", menu_ != nullptr ? menu_->IndexOf(this) : -1);
    if (Messenger().IsValid())
        return BInvoker::Invoke(&copy);
    BWindow* window = Window();
    if (window == nullptr)
        return B_BAD_VALUE;
    return window->PostMessage(&copy);
}

void BMenuItem::ModelChanged() {
    if (menu_ != nullptr)
        menu_->MenuChanged();
    else if (submenu_ != nullptr)
        submenu_->MenuChanged();
}

BSeparatorItem::BSeparatorItem() : BMenuItem() {}

BSeparatorItem::~BSeparatorItem() = default;
