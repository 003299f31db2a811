#include "core/People.h"

#include <string>

#include "core/Session.h"
#include "people/PeopleSink.h"
#include "people/PeopleTexts.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/PeopleProtocol.h"
#include "settings/Preferences.h"

People::People(Session& session, Preferences& prefs, LogSink& log, PeopleSink* sink)
    : session(session), prefs(prefs), log(log), sink(sink) {
    RegisterHandlers();
}

void People::SendHotlist() {
    session.AssertIncomingThread();
    // Written straight onto the connection, as the share announcements that
    // follow are, so that the server has the whole hotlist before them.
    for (const std::string& nick : prefs.GetHotlist()) {
        if (const auto payload = FormatNameRequest(nick))
            session.SendNow(MT_HOTLIST_ENTRY, payload->data(), payload->size());
    }
}

void People::RegisterHandlers() {
    // A message that does not read as its type says is dropped.
    auto handle = [this](unsigned short type, auto action) {
        session.Handle(type, [action](const char* payload, unsigned short) { action(payload); });
    };
    auto ignore = [](const char*) {};
    handle(MT_BROWSE_ENTRY, [this](const char* payload) {
        if (const auto entry = ParseBrowseEntry(payload); entry && sink != nullptr)
            sink->AddBrowseEntry(*entry);
    });
    handle(MT_BROWSE_END, [this](const char* payload) {
        if (const auto end = ParseBrowseEnd(payload); end && sink != nullptr)
            sink->EndBrowse(end->nick);
    });
    handle(MT_USER_OFFLINE, [this](const char* payload) {
        if (const auto nick = ParseNameNotice(payload); nick && sink != nullptr)
            sink->UserOffline(*nick);
    });
    handle(MT_USER_ONLINE, [this](const char* payload) {
        if (const auto online = ParseUserOnline(payload); online && sink != nullptr)
            sink->UserOnline(online->nick, online->speed);
    });
    handle(MT_PRIVATE_MESSAGE, [this](const char* payload) {
        if (const auto message = ParsePrivateMessage(payload); message && sink != nullptr)
            sink->PrivateMessageReceived(message->nick, message->text);
    });
    handle(MT_WHOIS_INFO, [this](const char* payload) {
        if (const auto info = ParseWhoisInfo(payload)) {
            for (const std::string& line : FormatWhoisBlock(*info))
                log.LogMessage(line.c_str(), LOG_STATUS);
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
        if (sink != nullptr)
            sink->EndChannelList();
    });
    handle(MT_CHANNEL_LIST_ENTRY, [this](const char* payload) {
        if (const auto entry = ParseChannelListEntry(payload); entry && sink != nullptr)
            sink->AddChannel(*entry);
    });
    handle(MT_JOIN_ACK, [this](const char* payload) {
        if (const auto channel = ParseNameNotice(payload); channel && sink != nullptr)
            sink->ChannelJoined(*channel);
    });
    for (const unsigned short type : {MT_CHANNEL_JOINED, MT_CHANNEL_MEMBER}) {
        handle(type, [this, joined = type == MT_CHANNEL_JOINED](const char* payload) {
            if (const auto member = ParseChannelMember(payload); member && sink != nullptr)
                sink->ChannelMemberSeen(*member, joined);
        });
    }
    handle(MT_CHANNEL_PARTED, [this](const char* payload) {
        if (const auto member = ParseChannelMember(payload); member && sink != nullptr)
            sink->ChannelMemberLeft(*member);
    });
    handle(MT_CHANNEL_MEMBERS_END, ignore);
    handle(MT_CHANNEL_TOPIC, [this](const char* payload) {
        if (const auto topic = ParseChannelTopic(payload); topic && sink != nullptr)
            sink->ChannelTopicSet(*topic);
    });
    handle(MT_CHANNEL_MESSAGE, [this](const char* payload) {
        if (const auto message = ParseChannelMessage(payload); message && sink != nullptr)
            sink->ChannelSaid(*message);
    });
    handle(MT_PART, [this](const char* payload) {
        if (const auto channel = ParseNameNotice(payload); channel && sink != nullptr)
            sink->ChannelParted(*channel);
    });
}
