/*
 * Extends the open panel with a button that picks the directory being shown. The constructor
 * places the button inside the panel's existing window, next to Cancel. SelectionChanged then
 * keeps the button's message in step with the directory, as the message holds a fixed ref.
 */
#include "windows/settings/OpenDirPanel.h"

#include "kits/app/Message.h"
#include "kits/interface/Button.h"
#include "kits/interface/View.h"
#include "kits/interface/Window.h"
#include "kits/storage/Entry.h"
#include "kits/storage/StorageDefs.h"

namespace {

constexpr const char* kCurrentDirLabel = "Select Current Directory";

} // namespace

OpenDirPanel::OpenDirPanel(BMessenger* target, BRefFilter* filter, const entry_ref* directory)
    : BFilePanel(B_OPEN_PANEL, target, directory, B_DIRECTORY_NODE, false, nullptr, filter, false,
                 true) {
    BWindow* window = Window();
    if (window == nullptr || !window->Lock())
        return;
    BView* background = window->ChildAt(0);
    BView* cancel = background != nullptr ? background->FindView("cancel button") : nullptr;
    // Without a Cancel button to measure from, currentDirButton stays null and SelectionChanged
    // does nothing.
    if (cancel == nullptr || cancel->Parent() == nullptr) {
        window->Unlock();
        return;
    }
    const float width = cancel->StringWidth(kCurrentDirLabel);
    const BRect cancelFrame = cancel->Frame();
    // With Cancel's left edge at 300 and a label 150 wide, the button runs from 100 to 290.
    BRect frame(cancelFrame.left - 10 - (width + 40), cancelFrame.top, cancelFrame.left - 10,
                cancelFrame.bottom);
    currentDirButton = new BButton(frame, "current dir button", kCurrentDirLabel, nullptr,
                                   B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
    currentDirButton->SetTarget(Messenger());
    cancel->Parent()->AddChild(currentDirButton);
    currentDirButton->SetMessage(CurrentDirMessage());
    window->Unlock();
}

OpenDirPanel::~OpenDirPanel() {
    CloseWindow();
}

BMessage* OpenDirPanel::CurrentDirMessage() const {
    auto* message = new BMessage(MSG_SELECT_CURRENT_DIR);
    entry_ref directory;
    GetPanelDirectory(&directory);
    message->AddRef("refs", &directory);
    return message;
}

// A new message replaces the old one, whose ref may name a directory already left.
void OpenDirPanel::SelectionChanged() {
    BWindow* window = Window();
    if (currentDirButton == nullptr || window == nullptr || !window->Lock())
        return;
    currentDirButton->SetMessage(CurrentDirMessage());
    window->Unlock();
}
