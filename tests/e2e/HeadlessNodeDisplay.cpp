// The headless node's display: the window tracker, and no pictures.

#include "NodeDisplay.h"
#include "WindowTracker.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"

// Drives the views through the simulated input calls of the interface kit, turning each status
// into true only for B_OK, and answers picture requests with their failure values, as nothing is
// rendered here.
void node_display::Prepare() {}

std::vector<BMessenger> node_display::Windows() {
    return WindowTracker::Instance().Windows();
}

bool node_display::SaveScreenshot(BWindow*, const std::string&) {
    return false;
}

int node_display::CountPixels(BWindow*, BRect, rgb_color, int) {
    // Not 0, which would mean a picture was examined and no pixel matched.
    return -1;
}

bool node_display::Click(BControl* control) {
    return kits::SimulateClick(control) == B_OK;
}

bool node_display::Type(BTextControl* control, const std::string& text, bool enter) {
    return kits::SimulateTyping(control, text.c_str(), enter) == B_OK;
}

bool node_display::ClickRow(BListView* list, int32 row, bool twice) {
    return (twice ? kits::SimulateInvokeRow(list, row) : kits::SimulateSelectRow(list, row)) ==
           B_OK;
}

bool node_display::Pick(BMenuBar* bar, const std::string& menu, const std::string& item) {
    BMenuItem* found = nullptr;
    BWindow* window = bar->Window();
    if (window == nullptr || !window->Lock())
        return false;
    for (int32 i = 0; i < bar->CountItems() && found == nullptr; ++i) {
        // A menu with the right title but no such item leaves found null, so the search goes on to
        // later menus.
        if (menu == bar->ItemAt(i)->Label() && bar->SubmenuAt(i) != nullptr)
            found = bar->SubmenuAt(i)->FindItem(item.c_str());
    }
    // Hit or miss, the lock ends here: the input calls are made holding no window lock.
    window->Unlock();
    return found != nullptr && kits::SimulatePick(found) == B_OK;
}
