/*
 * Turns the server's messages about other users and channels into calls on a sink and lines in the
 * log, and lets many of them through only when they answer something the user asked for. Watchers
 * on outgoing messages record pending joins and open browses; the handlers for incoming messages
 * check and use up those records. A channel goes from asked to joined when its acknowledgement
 * arrives, and member, topic and chat messages pass only while it is joined. These records share
 * one lock, and names are compared without regard to case. Fixed limits bound what a server can
 * make the program keep or show.
 */
#include "services/people/People.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "people/PeopleSink.h"
#include "people/PeopleTexts.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/PeopleProtocol.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"

namespace {

// Lowercases byte by byte, so "Bob" and "BOB" give the same key. The lambda takes unsigned char
// because tolower is undefined for negative values, which a plain char above 127 can be.
std::string Key(std::string_view name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

} // namespace

People::People(Session& session, Preferences& prefs, LogSink& log, PeopleSink* sink)
    : session(session), prefs(prefs), log(log), sink(sink) {
    // Both calls hand the session lambdas that capture this, so the object must stay alive as long
    // as the session can call them.
    RegisterHandlers();
    WatchRequests();
}

void People::WatchRequests() {
    session.WatchSend(MT_JOIN, [this](const char* text) {
        std::lock_guard<std::mutex> guard(askedLock);
        // With kMaxChannels joins pending, a further one is not recorded, and its acknowledgement
        // will then be dropped.
        if (joinsAsked.size() < kMaxChannels)
            joinsAsked.insert(Key(text));
    });
    // Forgetting the channel as the request goes out makes later messages about it fail the joined
    // check, without waiting for the server's answer.
    session.WatchSend(MT_PART, [this](const char* text) {
        std::lock_guard<std::mutex> guard(askedLock);
        joinsAsked.erase(Key(text));
        joined.erase(Key(text));
    });
    session.WatchSend(MT_BROWSE, [this](const char* text) {
        std::lock_guard<std::mutex> guard(askedLock);
        // emplace leaves an existing count alone, so asking again for a nick whose browse is still
        // open does not give it a fresh allowance.
        if (browsing.size() < kMaxBrowses)
            browsing.emplace(Key(text), 0);
    });
}

bool People::Joined(std::string_view channel) {
    std::lock_guard<std::mutex> guard(askedLock);
    return joined.count(Key(channel)) != 0;
}

// Returns whether the event should be shown. A join is refused at kMaxMembers; a leave in a joined
// channel is accepted even at zero, where the count stays: 2 becomes 1, but 0 remains 0.
bool People::CountMember(std::string_view channel, bool join) {
    std::lock_guard<std::mutex> guard(askedLock);
    const auto found = joined.find(Key(channel));
    if (found == joined.end())
        return false;
    if (!join) {
        found->second -= found->second > 0 ? 1 : 0;
        return true;
    }
    if (found->second >= kMaxMembers)
        return false;
    found->second++;
    return true;
}

// The count only grows while the browse is open; the end message erases it, so the next browse of
// that nick starts from zero.
bool People::CountBrowseEntry(std::string_view nick) {
    std::lock_guard<std::mutex> guard(askedLock);
    const auto found = browsing.find(Key(nick));
    if (found == browsing.end() || found->second >= kMaxBrowseEntries)
        return false;
    found->second++;
    return true;
}

bool People::OnHotlist(std::string_view nick) const {
    const std::string key = Key(nick);
    for (const std::string& name : prefs.GetHotlist()) {
        if (Key(name) == key)
            return true;
    }
    return false;
}

void People::SendHotlist() {
    session.AssertIncomingThread();
    // Written straight onto the connection, as the share announcements that
    // follow are, so that the server has the whole hotlist before them.
    for (const std::string& nick : prefs.GetHotlist()) {
        // A name that FormatNameRequest gives no payload for is skipped, and the rest of the
        // hotlist still goes out.
        if (const auto payload = FormatNameRequest(nick))
            session.SendNow(MT_HOTLIST_ENTRY, payload->data(), payload->size());
    }
}

void People::RegisterHandlers() {
    // A message that does not read as its type says is dropped.
    auto handle = [this](unsigned short type, auto action) {
        // The length is dropped here, so the actions rely on the payload ending in a zero byte.
        session.Handle(type, [action](const char* payload, unsigned short) { action(payload); });
    };
    auto ignore = [](const char*) {};
    handle(MT_BROWSE_ENTRY, [this](const char* payload) {
        // Counting comes last in the condition, so an entry that does not parse, or that has no
        // sink to go to, uses up none of the allowance.
        if (const auto entry = ParseBrowseEntry(payload);
            entry && sink != nullptr && CountBrowseEntry(entry->nick))
            sink->AddBrowseEntry(*entry);
    });
    handle(MT_BROWSE_END, [this](const char* payload) {
        const auto end = ParseBrowseEnd(payload);
        if (!end)
            return;
        {
            // The erase is both the check and the update: a second end for the same browse finds
            // nothing and is dropped. The block releases the lock before the sink is called, so a
            // sink that calls back into this class cannot deadlock on it.
            std::lock_guard<std::mutex> guard(askedLock);
            if (browsing.erase(Key(end->nick)) == 0)
                return;
        }
        if (sink != nullptr)
            sink->EndBrowse(end->nick);
    });
    handle(MT_USER_OFFLINE, [this](const char* payload) {
        if (const auto nick = ParseNameNotice(payload); nick && sink != nullptr)
            sink->UserOffline(*nick);
    });
    handle(MT_USER_ONLINE, [this](const char* payload) {
        if (const auto online = ParseUserOnline(payload);
            online && sink != nullptr && OnHotlist(online->nick))
            sink->UserOnline(online->nick, online->speed);
    });
    handle(MT_PRIVATE_MESSAGE, [this](const char* payload) {
        if (const auto message = ParsePrivateMessage(payload); message && sink != nullptr)
            sink->PrivateMessageReceived(message->nick, message->text);
    });
    handle(MT_WHOIS_INFO, [this](const char* payload) {
        // The answer is logged even when there is no sink.
        if (const auto info = ParseWhoisInfo(payload)) {
            for (const std::string& line : FormatWhoisBlock(*info))
                log.LogMessage(line.c_str(), LOG_STATUS);
            if (sink != nullptr)
                sink->WhoisAnswered(*info);
        }
    });
    handle(MT_HOTLIST_ACK, ignore);
    handle(MT_HOTLIST_REFUSED, [this](const char* payload) {
        if (const auto nick = ParseNameNotice(payload)) {
            const std::string line = "The server keeps no hotlist entry for " + ShownText(*nick);
            log.LogMessage(line.c_str(), LOG_ERROR);
        }
    });
    handle(MT_CHANNEL_LIST, [this](const char*) {
        // This message closes the list, so the counter returns to zero and the next list gets the
        // full allowance.
        listed = 0;
        if (sink != nullptr)
            sink->EndChannelList();
    });
    handle(MT_CHANNEL_LIST_ENTRY, [this](const char* payload) {
        if (const auto entry = ParseChannelListEntry(payload);
            entry && sink != nullptr && listed < kMaxChannelListEntries) {
            listed++;
            sink->AddChannel(*entry);
        }
    });
    handle(MT_JOIN_ACK, [this](const char* payload) {
        const auto channel = ParseNameNotice(payload);
        if (!channel)
            return;
        {
            // A channel window opens only for a channel the user asked for.
            std::lock_guard<std::mutex> guard(askedLock);
            // Erasing uses up the request, so one join lets one acknowledgement through and a
            // repeated one is ignored.
            if (joinsAsked.erase(Key(*channel)) == 0)
                return;
            joined.emplace(Key(*channel), 0);
        }
        if (sink != nullptr)
            sink->ChannelJoined(*channel);
    });
    for (const unsigned short type : {MT_CHANNEL_JOINED, MT_CHANNEL_MEMBER}) {
        // Both message types count towards the member limit; joining tells the sink whether the
        // member has just come in or was listed as present.
        handle(type, [this, joining = type == MT_CHANNEL_JOINED](const char* payload) {
            if (const auto member = ParseChannelMember(payload);
                member && sink != nullptr && CountMember(member->channel, true))
                sink->ChannelMemberSeen(*member, joining);
        });
    }
    handle(MT_CHANNEL_PARTED, [this](const char* payload) {
        if (const auto member = ParseChannelMember(payload);
            member && sink != nullptr && CountMember(member->channel, false))
            sink->ChannelMemberLeft(*member);
    });
    handle(MT_CHANNEL_MEMBERS_END, ignore);
    handle(MT_CHANNEL_TOPIC, [this](const char* payload) {
        if (const auto topic = ParseChannelTopic(payload);
            topic && sink != nullptr && Joined(topic->channel))
            sink->ChannelTopicSet(*topic);
    });
    handle(MT_CHANNEL_MESSAGE, [this](const char* payload) {
        if (const auto message = ParseChannelMessage(payload);
            message && sink != nullptr && Joined(message->channel))
            sink->ChannelSaid(*message);
    });
    handle(MT_PART, [this](const char* payload) {
        const auto channel = ParseNameNotice(payload);
        if (!channel)
            return;
        {
            std::lock_guard<std::mutex> guard(askedLock);
            // Once the user has asked to leave, the send watcher has already removed the channel,
            // so the server's message stops here and ChannelParted is not called. It is called
            // when the channel was still held as joined.
            if (joined.erase(Key(*channel)) == 0)
                return;
        }
        if (sink != nullptr)
            sink->ChannelParted(*channel);
    });
}
