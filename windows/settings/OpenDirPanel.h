#pragma once

#include "kits/tracker/FilePanel.h"

class BButton;
struct entry_ref;

// 'slct': the "Select Current Directory" button, with the directory the
// panel shows under "refs".
inline constexpr uint32 MSG_SELECT_CURRENT_DIR = 'slct';

// An open panel for choosing one directory. Besides the panel's own Open
// button (which sends B_REFS_RECEIVED with the selected directory and hides
// the panel), it has a "Select Current Directory" button left of Cancel
// that sends 'slct' with the directory being shown and leaves the panel open.
class OpenDirPanel : public BFilePanel {
public:
    // Runs on the thread of the window that asks for the chooser. It opens
    // at directory, or at the home folder when that is null.
    OpenDirPanel(BMessenger* target, BRefFilter* filter, const entry_ref* directory = nullptr);
    // Closes the panel's window before the panel goes.
    ~OpenDirPanel() override;

    // Runs on the panel window's thread.
    void SelectionChanged() override;

    // The current-directory button, or null when the panel window had no
    // cancel button to put it beside. Lock Window() to use it.
    BButton* CurrentDirButton() const { return currentDirButton; }

private:
    // The 'slct' message naming the directory the panel shows. Window locked.
    BMessage* CurrentDirMessage() const;

    BButton* currentDirButton = nullptr;
};
