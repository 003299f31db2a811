#pragma once

#include "kits/support/SupportDefs.h"

// Thread body of "Communications In Thread": reads server frames from the
// main window's current connection and dispatches each with ActOnMessage,
// until the connection ends. window is the LogWindow. Returns 0.
int32 InCommsLoop(void* window);

// Thread body of "Communications Out Thread": sends the main window's queued
// server messages in order until the connection ends. window is the
// LogWindow. Returns 0.
int32 OutCommsLoop(void* window);
