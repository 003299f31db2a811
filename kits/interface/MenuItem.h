#pragma once

#include <string>

#include "kits/app/Invoker.h"
#include "kits/support/SupportDefs.h"

class BMenu;
class BMessage;
class BWindow;

// One entry of a menu: a label that sends its message when chosen, or a
// submenu. shortcut is a letter the user types with the command key
// (Control on this desktop), modifiers adds further keys such as
// B_SHIFT_KEY. When two items of a window share a shortcut, the first in
// menu order gets it. Without a target, the item's window is the target.
class BMenuItem : public BInvoker {
public:
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    // An item that opens submenu; the item's label is the submenu's name.
    explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
    ~BMenuItem() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return label_.c_str(); }
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return marked_; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    char Shortcut(uint32* modifiers = nullptr) const;

    BMenu* Submenu() const { return submenu_; }
    // The menu that holds the item.
    BMenu* Menu() const { return menu_; }
    BWindow* Window() const;

    // Sends a copy of message (or of the item's message) to the target with
    // "when" (int64), "source" (pointer) and "index" (int32) added.
    status_t Invoke(BMessage* message = nullptr) override;

    bool IsSeparator() const { return separator_; }
    // For the renderers: names the item for its whole life.
    uint64 Token() const { return token_; }

protected:
    // A separator line.
    BMenuItem();

private:
    friend class BMenu;
    void ModelChanged();

    uint64 token_;
    std::string label_;
    BMenu* submenu_ = nullptr;
    BMenu* menu_ = nullptr;
    char shortcut_ = 0;
    uint32 modifiers_ = 0;
    bool marked_ = false;
    bool enabled_ = true;
    bool separator_ = false;
};

// A line between groups of items.
class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem();
    ~BSeparatorItem() override;
};
