#pragma once

class CommsLoopHost;

// Runs on "Communications In Thread": reads server frames from the host's
// current connection and dispatches each with ActOnMessage, until the
// connection ends.
void InCommsLoop(CommsLoopHost& host);

// Runs on "Communications Out Thread": sends the host's queued server
// messages in order until the connection ends.
void OutCommsLoop(CommsLoopHost& host);
