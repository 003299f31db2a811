#pragma once

#include <chrono>
#include <deque>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/interface/Rect.h"
#include "kits/kernel/OS.h"
#include "people/ConversationStore.h"
#include "people/PeopleCommands.h"
#include "people/PeopleSink.h"
#include "server/ConnectionObserver.h"
#include "windows/people/HotlistItem.h"
#include "windows/people/NamePromptWindow.h"

class BMessage;
class Preferences;
class SearchCommands;

// The program's people windows and what connects them to the server: the
// conversation, browse and channel windows by name, the hotlist and the
// channel list, and the hotlist's online states for a hotlist window opened
// later. It is the core's people sink and the people windows' commands,
// which become server messages through send; the main window hands it its
// People menu's commands. The browse windows get their files through
// downloads.
class PeopleDesk : public PeopleSink, public PeopleCommands, public ConnectionObserver {
public:
    // Conversation windows that a stranger's first message may open by
    // itself within kOpeningWindow; messages from further names with no
    // window wait, kMaxUnreadPerNick for each of kMaxUnreadNicks names, in
    // the unread conversations window, and show when their conversation is
    // opened. A message is cut as a conversation shows a line.
    static constexpr size_t kOpenedByThemselves = 5;
    static constexpr std::chrono::seconds kOpeningWindow{60};
    static constexpr size_t kMaxUnreadNicks = 200;
    static constexpr size_t kMaxUnreadPerNick = 50;
    // Messages a conversation window may have waiting; what a stranger says
    // beyond them is dropped, so that a flood queues no more and the window
    // still closes at once.
    static constexpr int32 kMaxQueuedTexts = 200;

    // Queues one server message (the payload and its type).
    using ServerSend = std::function<void(const std::string& payload, unsigned short type)>;

    // prefs and downloads must outlive the desk, and the desk every window
    // it opened (CloseWindows).
    PeopleDesk(Preferences& prefs, SearchCommands& downloads, ServerSend send);
    ~PeopleDesk() override;
    PeopleDesk(const PeopleDesk&) = delete;
    PeopleDesk& operator=(const PeopleDesk&) = delete;

    // Runs on the main window's thread: a command of its People menu. False
    // for any other message.
    bool HandleCommand(BMessage* message);
    // PeopleCommands; any thread (a window's, which may hold its own lock:
    // the desk locks no window, it posts to them).
    void Browse(const std::string& nick) override;
    void BrowseAtSpeed(const std::string& nick, int speed) override;
    void WhoIs(const std::string& nick) override;
    void Converse(const std::string& nick) override;
    void AddToHotlist(const std::string& nick) override;
    void RemoveFromHotlist(const std::string& nick) override;
    void SendPrivate(const std::string& nick, const std::string& text) override;
    void ListChannels() override;
    void JoinChannel(const std::string& channel) override;
    // Sends nothing once the windows were closed for the program's end.
    void PartChannel(const std::string& channel) override;
    void SayInChannel(const std::string& channel, const std::string& text) override;

    // Any thread: the client logged in (true) or its connection ended; the
    // hotlist's names count as offline until the server says otherwise, the
    // conversation windows are told, and after a login every channel whose
    // window is open is joined again.
    void ConnectionChanged(bool connected) override;
    // Runs on the main window's thread when the program ends: asks every people
    // window to close and opens none from then on. The threads of the
    // windows asked, for the caller to wait for.
    std::vector<thread_id> CloseWindows();

    // The hotlist's names with what the server last said about each. Any thread.
    std::vector<HotlistEntry> HotlistEntries();
    // The open windows, by kind and name; an invalid messenger when there
    // is none. Any thread.
    BMessenger MessageWindowFor(const std::string& nick);
    BMessenger BrowseWindowFor(const std::string& nick);
    BMessenger ChannelWindowFor(const std::string& channel);
    BMessenger WhoisWindowFor(const std::string& nick);
    BMessenger HotlistMessenger();
    BMessenger ChannelListMessenger();
    BMessenger UnreadMessenger();
    // The names whose messages wait unread, and the bytes of those
    // messages. Any thread.
    size_t CountUnread();
    size_t UnreadBytes();
    // The name prompt opened last, while it is open.
    BMessenger PromptMessenger();

    // PeopleSink; each runs on the incoming thread.
    void AddBrowseEntry(const BrowseEntry& entry) override;
    void EndBrowse(const std::string& nick) override;
    void UserOffline(const std::string& nick) override;
    void UserOnline(const std::string& nick, int32 speed) override;
    void PrivateMessageReceived(const std::string& nick, const std::string& text) override;
    void AddChannel(const ChannelListEntry& entry) override;
    void EndChannelList() override;
    void ChannelJoined(const std::string& channel) override;
    void ChannelMemberSeen(const ChannelMember& member, bool joined) override;
    void ChannelMemberLeft(const ChannelMember& member) override;
    void ChannelTopicSet(const ChannelTopic& topic) override;
    void ChannelSaid(const ChannelMessage& message) override;
    void ChannelParted(const std::string& channel) override;
    void WhoisAnswered(const WhoisInfo& info) override;

    // The conversations kept for the message and channel windows.
    ConversationStore& Conversations() { return conversations; }

private:
    // Each is called with lock held. Those that return a messenger return
    // the window to bring forward once the lock is released (Activate),
    // or an invalid one.
    BMessenger OpenMessageWindow(const std::string& nick);
    // Keeps text from nick, who has no window, among the unread ones.
    void Hold(const std::string& nick, const std::string& text);
    // Opens it with the user's line speed when the desk knows it.
    BMessenger OpenBrowseWindow(const std::string& nick);
    BMessenger OpenWhoisWindow(const std::string& nick);
    // Remembers the line speed a server message gave for nick.
    void NoteSpeed(const std::string& nick, int32 speed);
    BMessenger OpenHotlist();
    BMessenger OpenChannelList();
    void OpenPrompt(const char* title, NamePromptWindow::Answer answer);
    void SetHotlistState(const std::string& nick, bool online, int32 speed);
    void AddToHotlistLocked(const std::string& nick);
    std::vector<HotlistEntry> EntriesLocked() const;
    // The frame of the next window of that size: each opens a little below
    // and to the right of the one before.
    BRect NextFrame(float width, float height);
    std::string OwnNick() const;
    // Posts message to the window messenger names; dropped when it has gone.
    static void Post(const BMessenger& window, BMessage message);
    // As Post, for what a stranger says: dropped too while kMaxQueuedTexts
    // messages wait in the window.
    static void PostText(const BMessenger& window, const BMessage& message);
    // Asks window to show itself and come forward; called without lock.
    static void Activate(const BMessenger& window);
    // Shows a window just made and notes its thread (CloseWindows); called
    // with lock held.
    void ShowNoted(BWindow* window);
    // Runs open with lock held, then brings forward the window it returns
    // (if any) once the lock is released.
    void OpenThenActivate(const std::function<BMessenger()>& open);

    Preferences& prefs;
    SearchCommands& downloads;
    ServerSend send;
    // Guards everything below.
    std::mutex lock;
    bool online = false;
    bool closed = false;
    int32 opened = 0;
    std::map<std::string, BMessenger> messageWindows;
    std::map<std::string, BMessenger> browseWindows;
    std::map<std::string, BMessenger> channelWindows;
    std::map<std::string, BMessenger> whoisWindows;
    // Line speeds the server told of users (hotlist, channels, who-is),
    // for the browse windows; at most kMaxKnownSpeeds.
    std::map<std::string, int32> knownSpeeds;
    static constexpr size_t kMaxKnownSpeeds = 4096;
    ConversationStore conversations{ConversationStore::DefaultFolder()};
    BMessenger hotlistWindow;
    BMessenger channelListWindow;
    BMessenger unreadWindow;
    // When windows opened by themselves lately, the oldest first.
    std::deque<std::chrono::steady_clock::time_point> openedByThemselves;
    // What waits for each name with no window, in the order it came.
    std::map<std::string, std::vector<std::string>> unread;
    // The name prompts opened; those that have closed are dropped at the next.
    std::vector<BMessenger> prompts;
    // What the server last said about the hotlist's names: nick -> speed,
    // for the names online now.
    std::map<std::string, int32> onlineNames;
    // The thread of each window the desk opened, while it is open.
    std::map<BMessenger, thread_id> threadOf;
};
