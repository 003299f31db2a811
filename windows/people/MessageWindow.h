#pragma once

#include <string>

#include "kits/support/SupportDefs.h"
#include "windows/people/ConversationWindow.h"

class BMessage;
class ConversationStore;
class PeopleCommands;

// A conversation with one user, titled "Message <nick>": the lines both
// sides wrote, each with its time, and a field for the next line. Lines the
// user sends are sent through commands; the other side's lines
// arrive as MSG_PRIVATE_RECEIVED. With a store, the lines said before show
// first and every line is kept there. MSG_CONNECTION_CHANGED ("connected")
// tells the window whether the server is there; while it is not, the window
// says so and a line the user sends stays in the field.
class MessageWindow : public ConversationWindow {
public:
    // ownNick is the user's own name, shown on the lines the user writes.
    // store, when given, must outlive the window.
    MessageWindow(BRect frame, const char* nick, const char* ownNick, PeopleCommands& commands,
                  ConversationStore* store = nullptr, bool online = true);
    ~MessageWindow() override;

    // "Message <nick>".
    static std::string TitleFor(const char* nick);

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

    const std::string nick;

private:
    // Window thread.
    void Send();
};
