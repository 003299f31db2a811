/*
 * Opens the people windows, remembers them by name, and carries traffic both ways between them and
 * the server. A command from a window or menu is checked and formatted into a payload and queued
 * through send; an event from the server becomes a BMessage posted to whichever window is
 * registered under that name, and is lost if there is none. One mutex guards the window maps, the
 * unread messages and the online states. It is not recursive, so whatever runs under it, including
 * send and the window constructors, must not call back into a method that takes it. Windows are
 * brought forward after it is released, and CloseWindows sets a flag that stops further openings.
 */
#include "app/PeopleDesk.h"
#include "app/Commands.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/interface/TextLog.h"
#include "kits/interface/Window.h"
#include "people/BrowseTexts.h"
#include "people/PeopleMessages.h"
#include "search/SearchMessages.h"
#include "server/MessageTypes.h"
#include "server/PeopleProtocol.h"
#include "settings/Preferences.h"
#include "windows/people/BrowseWindow.h"
#include "windows/people/ChannelListWindow.h"
#include "windows/people/ChannelWindow.h"
#include "windows/people/ChatLog.h"
#include "windows/people/HotlistWindow.h"
#include "windows/people/MessageWindow.h"
#include "windows/people/NamePromptWindow.h"
#include "windows/people/UnreadWindow.h"
#include "windows/people/WhoisWindow.h"

namespace {

// The messenger kept for name, when its window is still there.
BMessenger Live(const std::map<std::string, BMessenger>& windows, const std::string& name) {
    const auto found = windows.find(name);
    if (found == windows.end() || !found->second.IsValid())
        return BMessenger();
    return found->second;
}

} // namespace

// In the initializers the names inside the parentheses mean the parameters, so the move empties
// the argument and fills the member.
PeopleDesk::PeopleDesk(Preferences& prefs, SearchCommands& downloads, ServerSend send)
    : prefs(prefs), downloads(downloads), send(std::move(send)) {}

PeopleDesk::~PeopleDesk() = default;

// The prompt cases leave front invalid, so the Activate at the end has no effect for them. Their
// lambdas run later, when the prompt is answered, and call public methods that take the lock
// themselves; running one inside this switch would deadlock.
bool PeopleDesk::HandleCommand(BMessage* message) {
    BMessenger front;
    {
        std::lock_guard<std::mutex> hold(lock);
        switch (message->what) {
        case MSG_PROMPT_BROWSE:
            OpenPrompt("Browse", [this](const std::string& nick) { Browse(nick); });
            break;
        case MSG_PROMPT_WHOIS:
            OpenPrompt("Who Is", [this](const std::string& nick) { WhoIs(nick); });
            break;
        case MSG_PROMPT_MESSAGE:
            OpenPrompt("Message", [this](const std::string& nick) { Converse(nick); });
            break;
        case MSG_SHOW_HOTLIST:
            front = OpenHotlist();
            break;
        case MSG_SHOW_CHANNELS:
            front = OpenChannelList();
            break;
        default:
            return false;
        }
    }
    Activate(front);
    return true;
}

void PeopleDesk::Browse(const std::string& nick) {
    // A name that fails the check yields an invalid messenger, so nothing opens and nothing comes
    // forward.
    OpenThenActivate([&] { return IsNameToken(nick) ? OpenBrowseWindow(nick) : BMessenger(); });
}

void PeopleDesk::BrowseAtSpeed(const std::string& nick, int speed) {
    OpenThenActivate([&] {
        if (!IsNameToken(nick))
            return BMessenger();
        // A negative speed means unknown and must not replace one already noted; 0 is recorded.
        // This comes before the opening because OpenBrowseWindow looks the speed up once, when it
        // creates the window.
        if (speed >= 0)
            NoteSpeed(nick, speed);
        return OpenBrowseWindow(nick);
    });
}

void PeopleDesk::WhoIs(const std::string& nick) {
    OpenThenActivate([&] {
        // Formatted first, so that a name the protocol refuses opens no window.
        const auto payload = FormatNameRequest(nick);
        if (!payload)
            return BMessenger();
        // A window already open for this name is reused, and the request goes out again to refresh
        // it. The lock is held across both steps, so WhoisAnswered cannot look for the window
        // before it is registered.
        BMessenger window = OpenWhoisWindow(nick);
        send(*payload, MT_WHOIS);
        return window;
    });
}

void PeopleDesk::Converse(const std::string& nick) {
    OpenThenActivate([&] { return IsNameToken(nick) ? OpenMessageWindow(nick) : BMessenger(); });
}

void PeopleDesk::AddToHotlist(const std::string& nick) {
    std::lock_guard<std::mutex> hold(lock);
    AddToHotlistLocked(nick);
}

// Takes no lock, since it touches none of the guarded state. Text or a name that cannot be
// formatted is dropped without a word to the caller.
void PeopleDesk::SendPrivate(const std::string& nick, const std::string& text) {
    if (const auto payload = FormatPrivateMessage(nick, text))
        send(*payload, MT_PRIVATE_MESSAGE);
}

void PeopleDesk::ListChannels() {
    send(std::string(), MT_CHANNEL_LIST);
}

// Creates no window itself: for a channel not yet joined it just sends the request, and
// ChannelJoined opens the window when the server confirms. Until then the messenger returned is
// invalid and nothing is activated.
void PeopleDesk::JoinChannel(const std::string& channel) {
    OpenThenActivate([&] {
        // A channel already joined comes forward instead.
        BMessenger window = Live(channelWindows, channel);
        if (!window.IsValid()) {
            if (const auto payload = FormatNameRequest(channel))
                send(*payload, MT_JOIN);
        }
        return window;
    });
}

void PeopleDesk::PartChannel(const std::string& channel) {
    std::lock_guard<std::mutex> hold(lock);
    // Erased before either check below, so that a channel left while offline is not joined again
    // by ConnectionChanged at the next login.
    channelWindows.erase(channel);
    // At the program's end the connection goes with the windows.
    if (closed)
        return;
    if (const auto payload = FormatNameRequest(channel); payload && online)
        send(*payload, MT_PART);
}

void PeopleDesk::SayInChannel(const std::string& channel, const std::string& text) {
    if (const auto payload = FormatChannelSend(channel, text))
        send(*payload, MT_CHANNEL_SEND);
}

void PeopleDesk::ConnectionChanged(bool connected) {
    std::lock_guard<std::mutex> hold(lock);
    // The windows are told only of a real change, but the rest runs on every call: a second true
    // in a row posts no notice and still joins the open channels again.
    const bool changed = online != connected;
    online = connected;
    if (changed) {
        BMessage notice(MSG_CONNECTION_CHANGED);
        notice.AddBool("connected", connected);
        for (auto* kind : {&messageWindows, &channelWindows}) {
            for (const auto& [name, window] : *kind)
                Post(window, notice);
        }
    }
    if (connected) {
        // A new login (after a drop, or the user's Connect) joins again the
        // channels whose windows are still open.
        for (const auto& [channel, window] : channelWindows) {
            if (!window.IsValid())
                continue;
            if (const auto payload = FormatNameRequest(channel))
                send(*payload, MT_JOIN);
        }
        return;
    }
    // The map is emptied before the loop, so a hotlist window opened afterwards shows every name
    // offline, while the loop tells the one already open about each name that was online.
    const std::map<std::string, int32> wentOffline = std::exchange(onlineNames, {});
    for (const auto& [nick, speed] : wentOffline)
        SetHotlistState(nick, false, 0);
}

// Works in two steps: under the lock it takes every messenger out of the desk and pairs it with
// its thread, then it asks the windows to quit with the lock released. A closing window may call
// back, for instance into PartChannel, which needs that lock.
std::vector<thread_id> PeopleDesk::CloseWindows() {
    std::vector<BMessenger> windows;
    std::vector<thread_id> threads;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the same lock the opening methods hold, so no window can be added after the
        // maps are emptied here.
        closed = true;
        for (auto* kind : {&messageWindows, &browseWindows, &channelWindows, &whoisWindows}) {
            for (const auto& [name, window] : *kind)
                windows.push_back(window);
            kind->clear();
        }
        windows.insert(windows.end(), prompts.begin(), prompts.end());
        prompts.clear();
        windows.push_back(std::exchange(hotlistWindow, BMessenger()));
        windows.push_back(std::exchange(channelListWindow, BMessenger()));
        windows.push_back(std::exchange(unreadWindow, BMessenger()));
        unread.clear();
        // The threads noted when they opened, not read under the windows'
        // locks: the caller may hold the main window's lock, and a browse
        // window logs under its own (a Get's request), waiting for that one.
        for (const BMessenger& window : windows) {
            const auto noted = threadOf.find(window);
            threads.push_back(noted != threadOf.end() ? noted->second : -1);
        }
    }
    std::vector<thread_id> asked;
    for (size_t i = 0; i < windows.size(); ++i) {
        // A window that has already gone refuses the message and is left out, so the caller does
        // not wait for a thread that was never asked to end.
        if (windows[i].SendMessage(B_QUIT_REQUESTED) == B_OK && threads[i] > 0)
            asked.push_back(threads[i]);
    }
    return asked;
}

std::vector<HotlistEntry> PeopleDesk::HotlistEntries() {
    std::lock_guard<std::mutex> hold(lock);
    return EntriesLocked();
}

// Needs the lock held by the caller, because it reads onlineNames; OpenHotlist already holds it
// and could not call HotlistEntries. The order is that of the preferences, and a name not online
// gets speed 0.
std::vector<HotlistEntry> PeopleDesk::EntriesLocked() const {
    std::vector<HotlistEntry> entries;
    for (const std::string& nick : prefs.GetHotlist()) {
        const auto found = onlineNames.find(nick);
        entries.push_back(HotlistEntry{nick, found != onlineNames.end(),
                                       found != onlineNames.end() ? found->second : 0});
    }
    return entries;
}

BMessenger PeopleDesk::MessageWindowFor(const std::string& nick) {
    std::lock_guard<std::mutex> hold(lock);
    return Live(messageWindows, nick);
}

BMessenger PeopleDesk::BrowseWindowFor(const std::string& nick) {
    std::lock_guard<std::mutex> hold(lock);
    return Live(browseWindows, nick);
}

BMessenger PeopleDesk::ChannelWindowFor(const std::string& channel) {
    std::lock_guard<std::mutex> hold(lock);
    return Live(channelWindows, channel);
}

BMessenger PeopleDesk::WhoisWindowFor(const std::string& nick) {
    std::lock_guard<std::mutex> hold(lock);
    return Live(whoisWindows, nick);
}

BMessenger PeopleDesk::HotlistMessenger() {
    std::lock_guard<std::mutex> hold(lock);
    return hotlistWindow.IsValid() ? hotlistWindow : BMessenger();
}

BMessenger PeopleDesk::PromptMessenger() {
    std::lock_guard<std::mutex> hold(lock);
    // Looks at the newest prompt alone: with two opened and the second closed, the result is
    // invalid even though the first is still on screen.
    return !prompts.empty() && prompts.back().IsValid() ? prompts.back() : BMessenger();
}

BMessenger PeopleDesk::ChannelListMessenger() {
    std::lock_guard<std::mutex> hold(lock);
    return channelListWindow.IsValid() ? channelListWindow : BMessenger();
}

void PeopleDesk::AddBrowseEntry(const BrowseEntry& entry) {
    BMessage row(MSG_BROWSE_ENTRY);
    row.AddString("line", FormatBrowseResultLine(entry).c_str());
    std::lock_guard<std::mutex> hold(lock);
    Post(Live(browseWindows, entry.nick), row);
}

void PeopleDesk::EndBrowse(const std::string& nick) {
    std::lock_guard<std::mutex> hold(lock);
    Post(Live(browseWindows, nick), BMessage(MSG_BROWSE_END));
}

void PeopleDesk::UserOffline(const std::string& nick) {
    std::lock_guard<std::mutex> hold(lock);
    // The same notice answers a browse of someone who is not online and
    // tells that a hotlist name went.
    Post(Live(browseWindows, nick), BMessage(MSG_BROWSE_OFFLINE));
    onlineNames.erase(nick);
    SetHotlistState(nick, false, 0);
}

// The speed is kept twice, for different lifetimes: onlineNames drops it when the user goes
// offline, while knownSpeeds keeps it for browse windows opened later.
void PeopleDesk::UserOnline(const std::string& nick, int32 speed) {
    std::lock_guard<std::mutex> hold(lock);
    onlineNames[nick] = speed;
    NoteSpeed(nick, speed);
    SetHotlistState(nick, true, speed);
}

void PeopleDesk::PrivateMessageReceived(const std::string& nick, const std::string& said) {
    // Cut as a conversation shows it before it is posted or held: a flood of
    // long messages queues no more than the windows would show.
    const std::string text = TextLog::CutLine(said, ChatLog::kMaxLineBytes);
    BMessage received(MSG_PRIVATE_RECEIVED);
    received.AddString("text", text.c_str());
    std::lock_guard<std::mutex> hold(lock);
    if (closed)
        return;
    if (const BMessenger window = Live(messageWindows, nick); window.IsValid()) {
        PostText(window, received);
        return;
    }
    // A stranger's first message opens a window by itself only a few times
    // a minute; the rest wait in the unread conversations.
    const auto now = std::chrono::steady_clock::now();
    // Times are appended in order, so the oldest is in front and the loop can stop at the first
    // one still within the window.
    while (!openedByThemselves.empty() && now - openedByThemselves.front() > kOpeningWindow)
        openedByThemselves.pop_front();
    // A name that already has messages waiting keeps collecting them there, even once a place is
    // free again. With five windows opened at 0, 10, 20, 30 and 40 seconds, a sixth name at 50 is
    // held; at 61 the first time has expired and a new name opens a window, but the sixth still
    // waits until the user opens its conversation.
    if (unread.count(nick) == 0 && openedByThemselves.size() < kOpenedByThemselves) {
        openedByThemselves.push_back(now);
        Post(OpenMessageWindow(nick), received);
        return;
    }
    Hold(nick, text);
}

void PeopleDesk::Hold(const std::string& nick, const std::string& text) {
    const auto found = unread.find(nick);
    // Checked before the subscript below, which would create an entry for the name. With 200 names
    // waiting, a further one is dropped, while those 200 may still add texts up to 50 each, so at
    // most 10,000 are held.
    if (found == unread.end() && unread.size() >= kMaxUnreadNicks)
        return;
    std::vector<std::string>& held = unread[nick];
    if (held.size() >= kMaxUnreadPerNick)
        return;
    held.push_back(text);
    // Opened at the first held message, and again at a later one if the user has closed it
    // meanwhile. A message dropped by the limits above returns earlier and does not reopen it.
    if (!unreadWindow.IsValid()) {
        auto* window = new UnreadWindow(NextFrame(300, 300), *this);
        unreadWindow = BMessenger(window);
        ShowNoted(window);
    }
    BMessage row(MSG_UNREAD_HELD);
    row.AddString("nick", nick.c_str());
    row.AddInt32("count", static_cast<int32>(held.size()));
    Post(unreadWindow, row);
}

size_t PeopleDesk::CountUnread() {
    std::lock_guard<std::mutex> hold(lock);
    return unread.size();
}

size_t PeopleDesk::UnreadBytes() {
    std::lock_guard<std::mutex> hold(lock);
    size_t bytes = 0;
    for (const auto& [nick, texts] : unread)
        for (const std::string& text : texts)
            bytes += text.size();
    return bytes;
}

BMessenger PeopleDesk::UnreadMessenger() {
    std::lock_guard<std::mutex> hold(lock);
    return unreadWindow;
}

void PeopleDesk::AddChannel(const ChannelListEntry& entry) {
    BMessage row(MSG_CHANNEL_LIST_ENTRY);
    row.AddString("channel", entry.channel.c_str());
    // The message field is a signed 32-bit number, so the count is capped first: 3,000,000,000
    // goes out as 2,147,483,647 instead of turning negative.
    row.AddInt32("users", static_cast<int32>(std::min<uint32_t>(entry.users, 0x7fffffff)));
    row.AddString("topic", entry.topic.c_str());
    std::lock_guard<std::mutex> hold(lock);
    Post(channelListWindow, row);
}

void PeopleDesk::EndChannelList() {
    std::lock_guard<std::mutex> hold(lock);
    Post(channelListWindow, BMessage(MSG_CHANNEL_LIST_END));
}

void PeopleDesk::ChannelJoined(const std::string& channel) {
    std::lock_guard<std::mutex> hold(lock);
    // After a new login the server confirms channels whose windows are still open; those keep
    // their window and no second one is made.
    if (closed || Live(channelWindows, channel).IsValid())
        return;
    // Taken from the preferences before each conversation window is made, so a changed setting
    // applies from the next window opened.
    conversations.SetKeepFiles(prefs.KeepsConversations());
    auto* window = new ChannelWindow(NextFrame(640, 400), channel.c_str(), OwnNick().c_str(), *this,
                                     &conversations, online);
    // The settings store has a lock of its own: the window's thread asks it
    // without the desk's lock.
    window->inHotlist = [&prefs = prefs](const std::string& nick) {
        const std::vector<std::string> names = prefs.GetHotlist();
        return std::find(names.begin(), names.end(), nick) != names.end();
    };
    channelWindows[channel] = BMessenger(window);
    ShowNoted(window);
}

void PeopleDesk::ChannelMemberSeen(const ChannelMember& member, bool joined) {
    BMessage seen(MSG_CHANNEL_MEMBER);
    seen.AddString("nick", member.nick.c_str());
    seen.AddInt32("shared", static_cast<int32>(std::min<uint32_t>(member.shared, 0x7fffffff)));
    seen.AddInt32("speed", member.speed);
    // Tells the window whether this member has just come in or was merely listed as present.
    seen.AddBool("announce", joined);
    std::lock_guard<std::mutex> hold(lock);
    // Noted even when the channel has no window here, since browse windows use the speed as well.
    NoteSpeed(member.nick, member.speed);
    Post(Live(channelWindows, member.channel), seen);
}

void PeopleDesk::ChannelMemberLeft(const ChannelMember& member) {
    BMessage left(MSG_CHANNEL_MEMBER_LEFT);
    left.AddString("nick", member.nick.c_str());
    std::lock_guard<std::mutex> hold(lock);
    Post(Live(channelWindows, member.channel), left);
}

void PeopleDesk::ChannelTopicSet(const ChannelTopic& topic) {
    BMessage set(MSG_CHANNEL_TOPIC);
    set.AddString("topic", topic.topic.c_str());
    std::lock_guard<std::mutex> hold(lock);
    Post(Live(channelWindows, topic.channel), set);
}

void PeopleDesk::ChannelSaid(const ChannelMessage& message) {
    BMessage said(MSG_CHANNEL_SAID);
    said.AddString("nick", message.nick.c_str());
    said.AddString("text", TextLog::CutLine(message.text, ChatLog::kMaxLineBytes).c_str());
    std::lock_guard<std::mutex> hold(lock);
    PostText(Live(channelWindows, message.channel), said);
}

// The notice goes out before the erase because Live finds the window through the map. Erasing does
// not close the window; it stops the desk from joining the channel again after a login, and a new
// join then opens a fresh window.
void PeopleDesk::ChannelParted(const std::string& channel) {
    std::lock_guard<std::mutex> hold(lock);
    Post(Live(channelWindows, channel), BMessage(MSG_CHANNEL_PARTED));
    channelWindows.erase(channel);
}

// One answer serves three places: the table of known speeds, the who-is window, and a browse
// window that may have been opened while the speed was still unknown.
void PeopleDesk::WhoisAnswered(const WhoisInfo& info) {
    std::lock_guard<std::mutex> hold(lock);
    NoteSpeed(info.nick, info.speed);
    Post(Live(whoisWindows, info.nick), WhoisWindow::AnswerMessage(info));
    BMessage speed(MSG_BROWSE_SPEED);
    speed.AddInt32("speed", info.speed);
    Post(Live(browseWindows, info.nick), speed);
}

void PeopleDesk::NoteSpeed(const std::string& nick, int32 speed) {
    // Rather than tracking ages, the whole table is dropped when a new name would exceed the
    // limit: with 4096 names stored, a further one leaves just itself. Updating a name already
    // stored clears nothing. A lost speed only means the next browse window starts without it.
    if (knownSpeeds.size() >= kMaxKnownSpeeds && knownSpeeds.count(nick) == 0)
        knownSpeeds.clear();
    knownSpeeds[nick] = speed;
}

BMessenger PeopleDesk::OpenWhoisWindow(const std::string& nick) {
    // A live window is returned to be brought forward. Once closed is set the map is empty, so the
    // same line returns an invalid messenger and creates nothing.
    if (const BMessenger window = Live(whoisWindows, nick); window.IsValid() || closed)
        return window;
    // Nothing else removes who-is windows the user has closed, so without this the map would grow
    // with every name asked about.
    std::erase_if(whoisWindows, [](const auto& entry) { return !entry.second.IsValid(); });
    auto* window = new WhoisWindow(NextFrame(380, 230), nick.c_str());
    whoisWindows[nick] = BMessenger(window);
    ShowNoted(window);
    return BMessenger();
}

// Unlike the other opening methods it returns the messenger of a window it has just made, because
// PrivateMessageReceived posts the first message to it.
BMessenger PeopleDesk::OpenMessageWindow(const std::string& nick) {
    if (const BMessenger window = Live(messageWindows, nick); window.IsValid() || closed)
        return window;
    conversations.SetKeepFiles(prefs.KeepsConversations());
    auto* window = new MessageWindow(NextFrame(400, 300), nick.c_str(), OwnNick().c_str(), *this,
                                     &conversations, online);
    // Taken before the window is shown and used from then on in place of the pointer, since a
    // window deletes itself when it quits.
    BMessenger messenger(window);
    messageWindows[nick] = messenger;
    ShowNoted(window);
    // What waited for the conversation shows in it now.
    if (const auto held = unread.find(nick); held != unread.end()) {
        // Posted in the order they came. Post is enough here without the queue limit: a name holds
        // at most 50 texts, well under the 200 a window may have waiting.
        for (const std::string& text : held->second) {
            BMessage received(MSG_PRIVATE_RECEIVED);
            received.AddString("text", text.c_str());
            Post(messenger, received);
        }
        unread.erase(held);
        // Lets the unread window drop its row for this name, whose messages have just moved to the
        // conversation.
        BMessage taken(MSG_UNREAD_TAKEN);
        taken.AddString("nick", nick.c_str());
        Post(unreadWindow, taken);
    }
    return messenger;
}

BMessenger PeopleDesk::OpenBrowseWindow(const std::string& nick) {
    // A browse window already open is brought forward without a new request; the listing is asked
    // for once, when the window is made.
    if (const BMessenger window = Live(browseWindows, nick); window.IsValid() || closed)
        return window;
    const auto payload = FormatNameRequest(nick);
    if (!payload)
        return BMessenger();
    const auto known = knownSpeeds.find(nick);
    // The last argument is -1 when no speed is known; WhoisAnswered can supply one later.
    auto* window = new BrowseWindow(NextFrame(800, 500), nick.c_str(), downloads,
                                    known != knownSpeeds.end() ? known->second : -1);
    browseWindows[nick] = BMessenger(window);
    ShowNoted(window);
    send(*payload, MT_BROWSE);
    return BMessenger();
}

BMessenger PeopleDesk::OpenHotlist() {
    if (hotlistWindow.IsValid() || closed)
        return hotlistWindow;
    // The entries are passed in because this runs with the lock held: a constructor asking the
    // desk through HotlistEntries would wait for it forever.
    auto* window = new HotlistWindow(NextFrame(380, 300), EntriesLocked(), *this);
    hotlistWindow = BMessenger(window);
    ShowNoted(window);
    return BMessenger();
}

BMessenger PeopleDesk::OpenChannelList() {
    // Bringing the open list forward does not ask for the channels again; ListChannels does that.
    if (channelListWindow.IsValid() || closed)
        return channelListWindow;
    auto* window = new ChannelListWindow(NextFrame(480, 360), *this);
    channelListWindow = BMessenger(window);
    ShowNoted(window);
    // The window asks for nothing itself when it opens.
    send(std::string(), MT_CHANNEL_LIST);
    return BMessenger();
}

void PeopleDesk::OpenPrompt(const char* title, NamePromptWindow::Answer answer) {
    if (closed)
        return;
    // Prompts are not removed when they close, so the dead ones are cleared out here, each time
    // another opens.
    std::erase_if(prompts, [](const BMessenger& prompt) { return !prompt.IsValid(); });
    auto* window = new NamePromptWindow(NextFrame(300, 70), title, std::move(answer));
    prompts.emplace_back(window);
    ShowNoted(window);
}

// Tells an open hotlist window and stores nothing: the callers update onlineNames themselves, from
// which a window opened later gets its states.
void PeopleDesk::SetHotlistState(const std::string& nick, bool isOnline, int32 speed) {
    BMessage state(MSG_HOTLIST_STATE);
    state.AddString("nick", nick.c_str());
    state.AddBool("online", isOnline);
    state.AddInt32("speed", speed);
    Post(hotlistWindow, state);
}

void PeopleDesk::AddToHotlistLocked(const std::string& nick) {
    if (!IsNameToken(nick) || nick.find(',') != std::string::npos)
        return;
    // A copy is changed and then stored back. The desk's lock spans the reading and the storing,
    // so two additions from different windows cannot overwrite each other. A name already listed
    // causes neither a write nor a message.
    std::vector<std::string> names = prefs.GetHotlist();
    if (std::find(names.begin(), names.end(), nick) != names.end())
        return;
    names.push_back(nick);
    prefs.SetHotlist(names);
    prefs.WriteFile();
    // Sent after each login anyway; while offline the next login sends it.
    if (const auto payload = FormatNameRequest(nick); payload && online)
        send(*payload, MT_HOTLIST_ADD);
}

void PeopleDesk::RemoveFromHotlist(const std::string& nick) {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> names = prefs.GetHotlist();
    const auto found = std::find(names.begin(), names.end(), nick);
    if (found == names.end())
        return;
    names.erase(found);
    prefs.SetHotlist(names);
    prefs.WriteFile();
    // Forgets the state along with the name; otherwise adding the name again would show it with
    // the old state until the server next reported on it.
    onlineNames.erase(nick);
    if (const auto payload = FormatNameRequest(nick); payload && online)
        send(*payload, MT_HOTLIST_REMOVE);
}

// One counter serves all kinds of window and the step starts over after ten. The fourth window has
// offset 3 * 24 = 72, so its left edge is at 212 and, for a width of 300, its right edge at 511.
// The 1 is subtracted because a BRect includes its right and bottom edges.
BRect PeopleDesk::NextFrame(float width, float height) {
    const float offset = static_cast<float>(opened++ % 10) * 24;
    return BRect(140 + offset, 120 + offset, 140 + offset + width - 1, 120 + offset + height - 1);
}

std::string PeopleDesk::OwnNick() const {
    const char* user = prefs.GetUser();
    // A null user becomes an empty name, since a std::string must not be built from a null
    // pointer.
    return user != nullptr ? user : "";
}

// Takes the message by value because SendMessage wants a pointer it may change; callers can thus
// pass a temporary, or one notice to many windows.
void PeopleDesk::Post(const BMessenger& window, BMessage message) {
    // Fails cleanly when the window has gone.
    (void)window.SendMessage(&message);
}

void PeopleDesk::PostText(const BMessenger& window, const BMessage& message) {
    // Counts whatever waits in the window, not just texts: with 199 waiting one more is posted,
    // with 200 it is dropped. Joins, departures and topics go through Post and still arrive during
    // a flood.
    if (window.CountQueuedMessages() < kMaxQueuedTexts)
        Post(window, message);
}

// Runs open before returning, so callers may capture their arguments by reference. The function
// runs under the lock and must use the private helpers, not the public methods that lock again.
void PeopleDesk::OpenThenActivate(const std::function<BMessenger()>& open) {
    BMessenger front;
    {
        std::lock_guard<std::mutex> hold(lock);
        front = open();
    }
    Activate(front);
}

void PeopleDesk::Activate(const BMessenger& window) {
    // Asked, not locked: the caller may hold a window's lock (the main
    // window's, for its menu, or a people window's), and the window asked
    // may wait for that lock under its own (a browse window's Get logs).
    (void)window.SendMessage(BWindow::kComeForward);
}

void PeopleDesk::ShowNoted(BWindow* window) {
    const BMessenger messenger(window);
    window->Show();
    // Drops the threads of windows that have closed, so the map does not grow with each window
    // ever opened. An entry may linger until the next opening; CloseWindows then skips it, as its
    // quit request fails.
    std::erase_if(threadOf, [](const auto& entry) { return !entry.first.IsValid(); });
    // Read at once, before anything can have asked the window to quit: the
    // desk asks under its lock, held here, and the user only once it shows.
    threadOf[messenger] = window->Thread();
}
