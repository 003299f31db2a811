#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "kits/app/Messenger.h"
#include "transfer/TransferEvent.h"

namespace kits {
class Desktop;
}

// Sent to the notices' target when the user picks a note's "Open Folder":
// "path" is the folder of the file that completed.
enum : uint32 { MSG_OPEN_DOWNLOAD_FOLDER = 'QVof' };

// Tells the desktop's notification service when a download completes or
// fails: one note per ending, with the file's name (and why it failed);
// a complete one offers to open its folder. Uploads and cancelled
// downloads say nothing. While enabled() says no, nothing is shown.
class TransferNotices : public TransferObserver {
public:
    static constexpr size_t kRemembered = 4096;

    TransferNotices(kits::Desktop* desktop, const BMessenger& target,
                    std::function<bool()> enabled = {});

    // Any thread; never waits for the desktop.
    void TransferChanged(const TransferEvent& event) override;

private:
    kits::Desktop* desktop;
    const BMessenger target;
    const std::function<bool()> enabled;
    std::mutex lock;
    // Ids whose ending was told (or needs none), the oldest forgotten
    // first; a transfer that runs again is taken out.
    std::unordered_set<uint64> told;
    std::deque<uint64> order;
};
