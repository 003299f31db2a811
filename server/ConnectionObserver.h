#pragma once

// Observes the index server connection: told when the client has logged in
// and when its connection has ended, whatever ended it. Called on the
// incoming thread; an observer must not block and must not call back into
// the session that called it.
class ConnectionObserver {
public:
    virtual ~ConnectionObserver() = default;
    // True: the login was acknowledged. False: the connection ended.
    virtual void ConnectionChanged(bool online) = 0;
};
