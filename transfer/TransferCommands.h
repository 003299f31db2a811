#pragma once

#include <vector>

#include "kits/support/SupportDefs.h"

// What the user may ask of the transfers that the downloads and uploads
// services run, each transfer named by the id of its TransferEvents. Ids a
// service does not know, or whose transfer is in a state the command does
// not fit (pausing a finished download), are passed over.
// Every method runs on the caller's thread (a window's) and must not block:
// a service that needs time for a command does it on a thread of its own.
class TransferCommands {
public:
    virtual ~TransferCommands() = default;

    // Stops the transfers; an unfinished download keeps its .part file.
    virtual void Cancel(const std::vector<uint64>& ids) = 0;
    // Holds downloads where they are (a running one lets its connection go)
    // until Resume.
    virtual void Pause(const std::vector<uint64>& ids) = 0;
    virtual void Resume(const std::vector<uint64>& ids) = 0;
    // Asks again for failed or cancelled downloads, continuing from the
    // bytes their .part files hold.
    virtual void Retry(const std::vector<uint64>& ids) = 0;
    // Searches for each download's file by the words of its name and takes
    // the matching results (the same file, other holders) as its sources.
    virtual void FindOtherSources(const std::vector<uint64>& ids) = 0;
    // Forgets finished transfers; and all of them.
    virtual void Remove(const std::vector<uint64>& ids) = 0;
    virtual void ClearFinished() = 0;
};
