#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/kernel/OS.h"
#include "transfer/TransferEvent.h"

class BMessage;
class TransferCommands;
class TransferFeed;
class TransferNotices;
namespace kits {
class Desktop;
}

// Commands of the transfers desk, handled on the main window's thread.
enum : uint32 {
    MSG_SHOW_TRANSFERS = 'QVtw',
    // The feed's word that the run's first transfer appeared.
    MSG_FIRST_TRANSFER = 'QVt1',
    // The quit alert's answer: "which" 0 quits, 1 keeps running.
    MSG_QUIT_ANSWERED = 'QVqa',
};

// The program's transfers as the user sees them: the feed every transfer is
// reported to, the Transfers window it fills (opened from the menu, and by
// itself at the run's first transfer unless the settings say not to), the
// desktop notes of downloads that end, and the alert that asks before a
// quit stops running transfers. Owned by the main window; its calls run on
// that window's thread unless they say otherwise.
class TransfersDesk {
public:
    struct Settings {
        // Any thread.
        std::function<bool()> openListByItself;
        std::function<bool()> notify;
        std::function<std::string()> downloadFolder;
    };

    // commands and desktop outlive the desk; owner is the main window,
    // which gets the desk's messages.
    TransfersDesk(TransferCommands& commands, kits::Desktop& desktop, const BMessenger& owner,
                  Settings settings);
    ~TransfersDesk();

    // The observers to add to the services.
    TransferObserver& Feed();
    TransferObserver& Notices();

    // Takes the desk's messages; false for others.
    bool HandleCommand(BMessage* message);
    // Opens the Transfers window, or brings it forward.
    void ShowList();

    // True when quitting may go on: nothing runs (uploads of them counted
    // by the caller), or the user chose Quit in the alert. Otherwise the
    // alert is up (one at a time) and its Quit posts B_QUIT_REQUESTED to
    // the owner again.
    bool MayQuit(int32 runningUploads);
    // Closes the Transfers window; the thread to wait for (0 for none).
    thread_id CloseList();

    // For tests: the Transfers window while one is open.
    BMessenger List() const { return list; }

private:
    TransferCommands& commands;
    kits::Desktop& desktop;
    const BMessenger owner;
    const Settings settings;
    std::unique_ptr<TransferFeed> feed;
    std::unique_ptr<TransferNotices> notices;
    BMessenger list;
    // The threads of every Transfers window opened: each uses the feed until
    // its thread has ended, also one the user closed just before.
    std::vector<thread_id> listThreads;
    BMessenger alert;
    bool quitChosen = false;
};
