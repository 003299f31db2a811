#pragma once

#include <string>

#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

class BTextControl;
class BTextView;
class BView;
class ChatLog;

// The parts a conversation window is made of: the conversation, and the
// field where the user writes the next line. Each runs with the window locked.

// A read-only, stylable text view filling frame, in a scroll view with a
// vertical bar, added to parent.
BTextView* AddConversationView(BView* parent, BRect frame);

// A field without a label filling frame, added to parent; Enter in it sends
// the window command.
BTextControl* AddMessageField(BView* parent, BRect frame, uint32 command);

// The line written in field, shown in log as the user's (ownNick's) own with
// the time now; the field is emptied. Empty, and nothing shown, when
// nothing is written.
std::string TakeOwnLine(BTextControl* field, ChatLog& log, const std::string& ownNick);

// What a conversation window says when the connection goes and comes back,
// and when the user sends while it is gone (the line stays in the field).
inline constexpr const char* kOfflineNotice =
    "Not connected: what you write stays in the field until you are online again";
inline constexpr const char* kOnlineNotice = "Connected again";
inline constexpr const char* kNotSentNotice = "Not connected: the line was not sent";

// Shows the notice for a change of the connection in log (not kept with the
// conversation). True when online changed.
bool ShowConnectionChange(ChatLog& log, bool& online, bool nowOnline);
