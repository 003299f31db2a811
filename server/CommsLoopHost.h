#pragma once

#include "server/LogSink.h"

class Napster;
class Outbox;

// What the server connection's two loops need from the client that runs
// them: the connection, its outbox, and the dispatcher of what arrives.
class CommsLoopHost : public LogSink {
public:
    // Any thread: the connection the loops serve; it is not replaced while
    // they run.
    virtual Napster* CurrentConnection() = 0;
    // Any thread: the queue of server messages the outgoing loop sends.
    virtual Outbox& ServerOutbox() = 0;
    // Any thread: true while the client ends the connection on purpose, so
    // that the incoming loop does not report it as lost.
    virtual bool Disconnecting() const = 0;
    // Runs on the incoming thread. payload holds length bytes and a
    // terminating zero; it is only read during the call (a handler that
    // keeps it takes a copy).
    virtual void ActOnMessage(unsigned short type, unsigned short length, const char* payload) = 0;
    // Runs on the incoming thread as its loop ends, whatever ended it.
    virtual void ConnectionEnded() {}
};
