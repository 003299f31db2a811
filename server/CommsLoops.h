#pragma once

#include "kits/support/SupportDefs.h"

// Thread body of "Communications In Thread": reads server frames from the
// host's current connection and dispatches each with ActOnMessage, until
// the connection ends. host is a CommsLoopHost. Returns 0.
int32 InCommsLoop(void* host);

// Thread body of "Communications Out Thread": sends the host's queued server
// messages in order until the connection ends. host is a CommsLoopHost.
// Returns 0.
int32 OutCommsLoop(void* host);
