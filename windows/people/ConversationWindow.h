#pragma once

#include <memory>
#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"
#include "people/ConversationStore.h"

class BBox;
class BButton;
class BMessage;
class BTextControl;
class BTextView;
class ChatLog;
class PeopleCommands;

// What a conversation window (with one user, or in a channel) is made of:
// the lines said, each with its time, a field for the next line with its
// Send button, and whether the server is there. While it is not, the
// window says so and a line the user sends stays in the field.
class ConversationWindow : public BWindow {
public:
    // Lines kept in the conversation; older ones go.
    static constexpr size_t kMaxLines = 2000;

    ~ConversationWindow() override;

    // Whether the server is there. Window locked.
    bool IsOnline() const { return online; }

    const std::string ownNick;
    BBox* coveringView = nullptr;
    BTextView* conversation = nullptr;
    BTextControl* messageField = nullptr;
    BButton* sendButton = nullptr;
    PeopleCommands& commands;
    std::unique_ptr<ChatLog> chatLog;

protected:
    // ownNick is the user's own name, shown on the lines the user writes.
    // Adds the covering view.
    ConversationWindow(BRect frame, const char* title, const char* ownNick,
                       PeopleCommands& commands);

    // Window thread, during construction.
    // The conversation in textFrame; with a store (which must outlive the
    // window), the lines said before with name show first and every line is
    // kept there. Says so when the server is not there (startOnline false).
    void AddConversation(BRect textFrame, ConversationStore* store, ConversationStore::Kind kind,
                         const std::string& name, bool startOnline);
    // The field and its Send button along the bottom, ending at right; both
    // send command.
    void AddSendLine(float right, uint32 command);

    // Window thread.
    // Takes MSG_CONNECTION_CHANGED ("connected") in and says a change in
    // the log; true when the server has just gone away.
    bool WentOffline(BMessage* message);
    // The line written, shown as the user's own and the field emptied; empty
    // when nothing is written, or while the server is not there (the line
    // stays in the field and the log says it was not sent).
    std::string TakeLineToSend();

private:
    bool online = true;
};
