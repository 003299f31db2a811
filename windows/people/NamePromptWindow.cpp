/*
 * Asks the user for one name and hands it to a callback. Enter in the field and the button both
 * send kSend, and Send checks the name, calls answer and then closes the window.
 */
#include "windows/people/NamePromptWindow.h"

#include <string>
#include <utility>

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/TextControl.h"
#include "server/PeopleProtocol.h"
#include "windows/common/CoveringView.h"

namespace {

constexpr uint32 kSend = 'PEns';

} // namespace

NamePromptWindow::NamePromptWindow(BRect frame, const char* title, Answer answer)
    : BWindow(frame, title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE),
      answer(std::move(answer)) {
    // With bounds.right 300 the field spans 10 to 290 and the button 200 to 290.
    const BRect bounds = Bounds();
    coveringView = AddCoveringView(this);
    nameField = new BTextControl(BRect(10, 10, bounds.right - 10, 28), "txtName", "Name: ", "",
                                 new BMessage(kSend), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    coveringView->AddChild(nameField);
    okButton = new BButton(BRect(bounds.right - 100, 40, bounds.right - 10, 58), "cmdOK", title,
                           new BMessage(kSend), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
    coveringView->AddChild(okButton);
    nameField->MakeFocus(true);
}

NamePromptWindow::~NamePromptWindow() = default;

void NamePromptWindow::MessageReceived(BMessage* message) {
    if (message->what == kSend)
        Send();
    else
        BWindow::MessageReceived(message);
}

void NamePromptWindow::Send() {
    const std::string nick = nameField->Text();
    // A name that is refused leaves the window open with the text still in the field.
    if (!IsNameToken(nick))
        return;
    // Calling an empty std::function would throw, so without an answer the window just closes.
    if (answer)
        answer(nick);
    // Quit destroys the window and answer with it, so it has to come last and no member may be
    // used after it.
    Quit();
}
