#pragma once

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BLooper;
class BTextControl;

// A small window that asks for a user's name: a "Name: " field and a button
// labelled as the window is titled ("Browse", "Who Is", "Message"). The
// button or Enter sends the target command with the name as "nick" and
// closes the window; a text that cannot be a name sends nothing and the
// window stays.
class NamePromptWindow : public BWindow {
public:
    NamePromptWindow(BRect frame, const char* title, uint32 command, BLooper* target);
    ~NamePromptWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

    const uint32 command;
    BBox* coveringView = nullptr;
    BTextControl* nameField = nullptr;
    BButton* okButton = nullptr;
    BLooper* target = nullptr;

private:
    // Window thread.
    void Send();
};
