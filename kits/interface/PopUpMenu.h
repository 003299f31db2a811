#pragma once

#include "kits/interface/Menu.h"

// A menu that pops up from a BMenuField (or on its own). By default it is
// in radio mode and its field shows the marked item's label.
class BPopUpMenu : public BMenu {
public:
    explicit BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
                        menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BPopUpMenu() override;
};
