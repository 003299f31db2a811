#include "app/TransfersDesk.h"

#include <algorithm>

#include "kits/app/AppDefs.h"
#include "kits/app/Invoker.h"
#include "kits/app/Message.h"
#include "kits/interface/Alert.h"
#include "kits/interface/Desktop.h"
#include "kits/interface/InterfaceDefs.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferFeed.h"
#include "transfer/TransferTexts.h"
#include "windows/transfer/TransferNotices.h"
#include "windows/transfer/TransfersWindow.h"
#include "windows/transfer/TransfersWindowPlace.h"

TransfersDesk::TransfersDesk(TransferCommands& commands, kits::Desktop& desktop,
                             const BMessenger& owner, Settings settings)
    : commands(commands), desktop(desktop), owner(owner), settings(std::move(settings)),
      feed(std::make_unique<TransferFeed>()),
      notices(std::make_unique<TransferNotices>(&desktop, owner, this->settings.notify)) {
    feed->WhenFirstTransfer(owner, MSG_FIRST_TRANSFER);
}

TransfersDesk::~TransfersDesk() {
    // A window uses the feed until its thread has ended.
    (void)CloseList();
    for (const thread_id thread : listThreads) {
        status_t ignored;
        if (thread != find_thread(nullptr))
            (void)wait_for_thread(thread, &ignored);
    }
}

TransferObserver& TransfersDesk::Feed() {
    return *feed;
}

TransferObserver& TransfersDesk::Notices() {
    return *notices;
}

bool TransfersDesk::HandleCommand(BMessage* message) {
    switch (message->what) {
    case MSG_SHOW_TRANSFERS:
        ShowList();
        return true;
    case MSG_FIRST_TRANSFER:
        if (!settings.openListByItself || settings.openListByItself())
            ShowList();
        return true;
    case MSG_OPEN_DOWNLOAD_FOLDER: {
        const char* path = nullptr;
        if (message->FindString("path", &path) == B_OK && path[0] != '\0')
            (void)desktop.OpenFolder(path);
        return true;
    }
    case MSG_QUIT_ANSWERED:
        alert = BMessenger();
        if (message->GetInt32("which", 1) == 0) {
            quitChosen = true;
            (void)owner.SendMessage(B_QUIT_REQUESTED);
        }
        return true;
    default:
        return false;
    }
}

void TransfersDesk::ShowList() {
    // Asked, not locked: the list's commands log under its lock (a queued
    // download cancelled), and the log waits for the main window's lock,
    // which this thread holds.
    if (list.SendMessage(BWindow::kComeForward) == B_OK)
        return;
    TransfersWindow::Links links;
    links.feed = feed.get();
    links.commands = &commands;
    links.desktop = &desktop;
    links.downloadFolder = settings.downloadFolder;
    links.placeFile = TransfersWindowPlace::DefaultFile();
    auto* window = new TransfersWindow(links);
    list = BMessenger(window);
    window->Show();
    if (list.LockTarget()) {
        BLooper* looper = nullptr;
        (void)list.Target(&looper);
        listThreads.push_back(looper->Thread());
        looper->Unlock();
    }
}

bool TransfersDesk::MayQuit(int32 runningUploads) {
    const int32 downloads = feed->Running(TransferDirection::Down);
    const int32 uploads = std::max(runningUploads, feed->Running(TransferDirection::Up));
    if (quitChosen || (downloads == 0 && uploads == 0))
        return true;
    if (alert.IsValid())
        return false;
    auto* asking = new BAlert("Quit", QuitAlertText(downloads, uploads).c_str(), "Quit",
                              "Keep Running", nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    asking->SetShortcut(1, B_ESCAPE);
    alert = BMessenger(asking);
    (void)asking->Go(new BInvoker(new BMessage(MSG_QUIT_ANSWERED), owner));
    return false;
}

thread_id TransfersDesk::CloseList() {
    // Its thread as noted when it opened, not read under its lock (see
    // ShowList).
    thread_id thread = listThreads.empty() ? 0 : listThreads.back();
    if (list.SendMessage(B_QUIT_REQUESTED) != B_OK)
        thread = 0;
    list = BMessenger();
    return thread;
}
