#pragma once

#include "server/ConnectionStatus.h"

// Observes the index server connection: told when the client has logged in
// and when its connection has ended, whatever ended it. Called on the
// incoming thread; an observer must not block and must not call back into
// the session that called it.
class ConnectionObserver {
public:
    virtual ~ConnectionObserver() = default;
    // True: the login was acknowledged. False: the connection ended.
    virtual void ConnectionChanged(bool online) = 0;
    // What the status bar shows changed: connecting (and to where), logging
    // in, online (and the server's counts), each second of a reconnect's
    // wait, offline. Called on whichever thread changed it (the owner's,
    // the connecting, the incoming or the reconnect timer's thread), one
    // call at a time and in the order of the changes.
    virtual void ConnectionStatusChanged(const ConnectionStatus&) {}
};
