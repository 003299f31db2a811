/*
 * Turns download events into desktop notes, one for each ending even if the ending is reported
 * again. The ids already dealt with are kept in a set for lookup and a deque for age, both changed
 * together under the lock. The note is built and sent after the lock is released.
 */
#include "windows/transfer/TransferNotices.h"

#include <algorithm>

#include "kits/interface/Desktop.h"
#include "transfer/TransferTexts.h"

TransferNotices::TransferNotices(kits::Desktop* desktop, const BMessenger& target,
                                 std::function<bool()> enabled)
    : desktop(desktop), target(target), enabled(std::move(enabled)) {}

void TransferNotices::TransferChanged(const TransferEvent& event) {
    if (event.direction != TransferDirection::Down || desktop == nullptr)
        return;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!IsFinished(event.state)) {
            // An unfinished state means the transfer runs again, so its next ending counts as new.
            if (told.erase(event.id) > 0)
                order.erase(std::find(order.begin(), order.end(), event.id));
            return;
        }
        if (!told.insert(event.id).second)
            return;
        order.push_back(event.id);
        // The 4097th id pushes out the oldest, which bounds the memory used.
        if (order.size() > kRemembered) {
            told.erase(order.front());
            order.pop_front();
        }
    }
    // Checked after the id is recorded, so an ending that came while notes were off isn't shown
    // later if it is repeated.
    if (event.state == TransferState::Cancelled || (enabled && !enabled()))
        return;
    kits::DesktopNotification note;
    const std::string name(TransferFileName(event.remoteName));
    if (event.state == TransferState::Complete) {
        note.summary = "Download Complete";
        note.body = name;
        const size_t slash = event.localPath.rfind('/');
        // "/home/a.txt" yields the folder "/home".
        if (slash != std::string::npos && slash > 0) {
            note.actionLabel = "Open Folder";
            note.target = target;
            note.action = BMessage(MSG_OPEN_DOWNLOAD_FOLDER);
            note.action.AddString("path", event.localPath.substr(0, slash).c_str());
        }
    } else {
        note.summary = "Download Failed";
        note.body = event.reason.empty() ? name : name + ": " + event.reason;
    }
    desktop->Notify(note);
}
