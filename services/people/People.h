#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

class LogSink;
class PeopleSink;
class Preferences;
class Session;

// The people service: the server's messages about other users (browse,
// who is, private messages, hotlist, channels) handed to the people sink,
// and the hotlist sent at each login. Registers its types with the session.
// Only what the user asked for is passed on, so that a server cannot grow
// the windows without bound: a join acknowledgement for a channel the user
// asked to join, channel news of channels joined (at most kMaxMembers
// members each), sign-on notices of hotlist names, browse entries of a
// browse under way (at most kMaxBrowseEntries each) and at most
// kMaxChannelListEntries channels a listing.
class People {
public:
    static constexpr size_t kMaxChannels = 64;
    static constexpr size_t kMaxMembers = 5000;
    static constexpr size_t kMaxBrowses = 32;
    static constexpr size_t kMaxBrowseEntries = 50000;
    static constexpr size_t kMaxChannelListEntries = 10000;

    // session, prefs and log must outlive the service; sink may be null.
    People(Session& session, Preferences& prefs, LogSink& log, PeopleSink* sink);

    // Runs on the incoming thread, right after a login is acknowledged: one
    // 208 per hotlist name, ahead of the share announcements.
    void SendHotlist();

private:
    // At construction: registers every type this service reads.
    void RegisterHandlers();
    // At construction: watches the joins, parts and browses the user asks for.
    void WatchRequests();
    // Runs on the incoming thread: whether news of channel is passed on.
    bool Joined(std::string_view channel);
    // Runs on the incoming thread: counts one more member of channel; false
    // beyond the cap.
    bool CountMember(std::string_view channel, bool joined);
    // Runs on the incoming thread: counts one more entry of nick's browse;
    // false when no browse of nick is under way or it is full.
    bool CountBrowseEntry(std::string_view nick);
    bool OnHotlist(std::string_view nick) const;

    Session& session;
    Preferences& prefs;
    LogSink& log;
    PeopleSink* sink;
    // What the user asked for and what came of it, by lowercased name.
    std::mutex askedLock;
    std::set<std::string> joinsAsked;
    // Channels joined, with the members seen in each.
    std::map<std::string, size_t> joined;
    // Browses under way, with the entries seen of each.
    std::map<std::string, size_t> browsing;
    // Channels of the listing under way. Incoming thread only.
    size_t listed = 0;
};
