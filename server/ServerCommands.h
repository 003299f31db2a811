#pragma once

// What the main window's Server and MP3's menus ask of the client. Each runs
// on the caller's thread (the main window's) and returns at once; the client
// carries it out on a thread of its own, which may wait for its threads.
class ServerCommands {
public:
    virtual ~ServerCommands() = default;

    // Ends a connection still open, then connects and logs in with the
    // settings.
    virtual void Connect() = 0;
    // Ends the connection, a connect under way or a reconnect's wait.
    virtual void Disconnect() = 0;
    // Scans the shared folder again and tells the server what changed.
    virtual void RescanShare() = 0;
};
