/*
 * Places transfer windows on the desktop and closes them again some time after they go idle.
 * Opening a window picks the lowest cascade place whose messenger is no longer valid and records
 * the new window there. Close requests go into a list that one closer thread works through by due
 * time, sending each window a message that leaves the decision to the window itself. One mutex
 * guards the places, the requests and the ending flag, and the condition variable wakes the closer
 * when a request arrives or the object ends.
 */
#include "windows/transfer/DesktopTransferWindows.h"

#include <algorithm>
#include <chrono>

#include "kits/app/AppDefs.h"
#include "kits/interface/Screen.h"
#include "kits/kernel/OS.h"
#include "windows/transfer/DownloadWindow.h"
#include "windows/transfer/TransferRowWindow.h"

namespace {

constexpr float kOrigin = 100;
constexpr float kLeastWidth = 300;
constexpr float kLeastHeight = 100;
// Enough to leave the title of the window below in view.
constexpr float kStep = 30;

} // namespace

BRect CascadeFrame(int slot, BRect screen, BRect size) {
    const float width = std::max(kLeastWidth, size.Width());
    const float height = std::max(kLeastHeight, size.Height());
    // Counts the steps that still fit, and at least one on a screen smaller than the window. A 300
    // by 100 window on a screen ending at 1023,767 gets 19 rows and 21 columns, so slot 19 wraps
    // to row 0, column 1, at 130,100.
    const int down = std::max(1, static_cast<int>((screen.bottom - kOrigin - height) / kStep) + 1);
    const int across = std::max(1, static_cast<int>((screen.right - kOrigin - width) / kStep) + 1);
    const int row = slot % down;
    const int column = (row + slot / down) % across;
    const float left = kOrigin + kStep * static_cast<float>(column);
    const float top = kOrigin + kStep * static_cast<float>(row);
    return BRect(left, top, left + width, top + height);
}

DesktopTransferWindows::DesktopTransferWindows(bigtime_t closeDelay, std::function<bool()> wanted)
    : closeDelay(closeDelay), wanted(std::move(wanted)) {}

DesktopTransferWindows::~DesktopTransferWindows() {
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock so the closer cannot miss it between its test and its wait. Requests
        // not yet due are dropped.
        ending = true;
    }
    changed.notify_all();
    closer.Join();
}

std::unique_ptr<TransferRowObserver>
DesktopTransferWindows::OpenTransferRow(const char* title, const char* label, float total) {
    return TransferRowWindow::Open(*this, title, label, total);
}

DownloadWindow* DesktopTransferWindows::OpenTransferWindow(const char* title) {
    if (wanted && !wanted())
        return nullptr;
    // Held until the window is recorded, so two threads opening at once cannot pick the same
    // place.
    std::lock_guard<std::mutex> hold(lock);
    size_t place = 0;
    while (place < places.size() && places[place].IsValid())
        place++;
    auto* window = new DownloadWindow(
        CascadeFrame(static_cast<int>(place), BScreen().Frame(), DownloadWindow::PreferredSize()),
        title, B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    if (place == places.size())
        places.emplace_back();
    places[place] = BMessenger(window);
    window->Show();
    return window;
}

void DesktopTransferWindows::CloseWhenIdle(const BMessenger& window) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (ending)
            return;
        closing.emplace_back(system_time() + closeDelay, window);
        if (!closer.Joinable())
            (void)closer.Start("Transfer Window Closer", [this] { RunCloser(); });
    }
    changed.notify_all();
}

void DesktopTransferWindows::RunCloser() {
    std::unique_lock<std::mutex> hold(lock);
    while (!ending) {
        if (closing.empty()) {
            changed.wait(hold);
            continue;
        }
        const auto first = std::min_element(closing.begin(), closing.end());
        const bigtime_t now = system_time();
        if (first->first > now) {
            // A new request or the end can cut this wait short, so the loop looks for the earliest
            // request afresh each time.
            changed.wait_for(hold, std::chrono::microseconds(first->first - now));
            continue;
        }
        const BMessenger window = first->second;
        closing.erase(first);
        // Sending without the lock keeps other threads free to open windows and add requests
        // meanwhile.
        hold.unlock();
        (void)window.SendMessage(MSG_CLOSE_IF_IDLE);
        hold.lock();
    }
}
