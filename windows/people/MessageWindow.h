#pragma once

#include <memory>
#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BLooper;
class BMessage;
class BTextControl;
class BTextView;
class ChatLog;

// A conversation with one user, titled "Message <nick>": the lines both
// sides wrote, each with its time, and a field for the next line. Lines the
// user sends go to the target as MSG_SEND_PRIVATE; the other side's lines
// arrive as MSG_PRIVATE_RECEIVED.
class MessageWindow : public BWindow {
public:
    // Lines kept in the conversation; older ones go.
    static constexpr size_t kMaxLines = 2000;

    // ownNick is the user's own name, shown on the lines the user writes.
    MessageWindow(BRect frame, const char* nick, const char* ownNick, BLooper* target);
    ~MessageWindow() override;

    // "Message <nick>".
    static std::string TitleFor(const char* nick);

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

    const std::string nick;
    const std::string ownNick;
    BBox* coveringView = nullptr;
    BTextView* conversation = nullptr;
    BTextControl* messageField = nullptr;
    BButton* sendButton = nullptr;
    BLooper* target = nullptr;
    std::unique_ptr<ChatLog> chatLog;

private:
    // Window thread.
    void Send();
};
