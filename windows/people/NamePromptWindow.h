#pragma once

#include <functional>
#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BTextControl;

// A small window that asks for a user's name: a "Name: " field and a button
// labelled as the window is titled ("Browse", "Who Is", "Message"). The
// button or Enter gives the name to answer and closes the window; a text
// that cannot be a name gives nothing and the window stays.
class NamePromptWindow : public BWindow {
public:
    // Runs on the window thread with the name the user gave.
    using Answer = std::function<void(const std::string& nick)>;

    NamePromptWindow(BRect frame, const char* title, Answer answer);
    ~NamePromptWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

private:
    // Window thread.
    void Send();

    BBox* coveringView = nullptr;
    BTextControl* nameField = nullptr;
    BButton* okButton = nullptr;

    const Answer answer;
};
