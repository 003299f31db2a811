#pragma once

#include "kits/app/Looper.h"
#include "server/ServerCommands.h"
#include "settings/SettingsCommands.h"

class BMessage;
class ClientCore;

// The client's own looper, its owner: its thread runs the client's commands
// (connecting, disconnecting, registering, rescanning, a reconnect the
// session asks for) and, after its loop has ended, the client's shutdown.
// Those wait for the client's threads, and no window waits with them. The
// program drives it on a thread of its own ("Client Looper",
// DispatchMessages) and joins that thread. Windows reach it through the
// typed commands below, which post to it and return at once; once its loop
// has ended they are dropped.
class ClientLooper : public BLooper, public ServerCommands, public SettingsCommands {
public:
    static constexpr const char* kThreadName = "Client Looper";

    ClientLooper();

    // Runs on the thread that makes the program, before the loop is driven:
    // the client the commands go to, which must outlive the loop.
    void Serve(ClientCore& served);

    // ServerCommands; any thread.
    void Connect() override;
    void Disconnect() override;
    void RescanShare() override;
    // SettingsCommands; any thread: the client registers a new user, follows
    // a changed shared folder and takes the limits.
    void SettingsSaved() override;

    // Runs on "Client Looper".
    void MessageReceived(BMessage* message) override;

private:
    static constexpr uint32 kConnect = 'QVlc';
    static constexpr uint32 kDisconnect = 'QVld';
    static constexpr uint32 kRescanShare = 'QVlr';
    static constexpr uint32 kSettingsSaved = 'QVls';

    ClientCore* client = nullptr;
};
