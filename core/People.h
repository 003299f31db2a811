#pragma once

class LogSink;
class PeopleSink;
class Preferences;
class Session;

// The people service: the server's messages about other users (browse,
// who is, private messages, hotlist, channels) handed to the people sink,
// and the hotlist sent at each login. Registers its types with the session.
class People {
public:
    // session, prefs and log must outlive the service; sink may be null.
    People(Session& session, Preferences& prefs, LogSink& log, PeopleSink* sink);

    // Runs on the incoming thread, right after a login is acknowledged: one
    // 208 per hotlist name, ahead of the share announcements.
    void SendHotlist();

private:
    // At construction: registers every type this service reads.
    void RegisterHandlers();

    Session& session;
    Preferences& prefs;
    LogSink& log;
    PeopleSink* sink;
};
