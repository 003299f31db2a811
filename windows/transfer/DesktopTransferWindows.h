#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "kits/interface/Rect.h"
#include "kits/kernel/Thread.h"
#include "transfer/TransferWindowFactory.h"

// The frame of the transfer window in cascade place slot on a screen of the
// given frame: the first at 100,100 to 400,200 (or as large as size, when
// that is larger), each next one a fixed step further right and down; past
// the screen's bottom the column starts again at the top, one step further
// right, and past its right edge at the left.
BRect CascadeFrame(int slot, BRect screen, BRect size = BRect(0, 0, 300, 100));

// The program's transfer windows: each opens in the first cascade place
// that no open transfer window holds, large enough to show its row whole,
// and closes itself a few seconds after its last row ended.
class DesktopTransferWindows : public TransferWindowFactory {
public:
    static constexpr bigtime_t kCloseDelay = 4'000'000;

    // wanted says whether windows open now (the user may turn them off);
    // without it they always do. Windows already open go on either way.
    explicit DesktopTransferWindows(bigtime_t closeDelay = kCloseDelay,
                                    std::function<bool()> wanted = {});
    ~DesktopTransferWindows() override;
    DesktopTransferWindows(const DesktopTransferWindows&) = delete;
    DesktopTransferWindows& operator=(const DesktopTransferWindows&) = delete;

    // Any thread; null while wanted says no.
    DownloadWindow* OpenTransferWindow(const char* title) override;
    std::unique_ptr<TransferRowObserver> OpenTransferRow(const char* title, const char* label,
                                                         float total) override;
    // Any thread: asks window to close itself once closeDelay has passed.
    void CloseWhenIdle(const BMessenger& window) override;

private:
    // Runs on the closer thread: posts each close request when it is due.
    void RunCloser();

    const bigtime_t closeDelay;
    const std::function<bool()> wanted;
    std::mutex lock;
    std::condition_variable changed;
    // The window in each cascade place; a place whose window has gone is free.
    std::vector<BMessenger> places;
    // Close requests and when they are due.
    std::vector<std::pair<bigtime_t, BMessenger>> closing;
    bool ending = false;
    // The closer thread, started with the first close request.
    Thread closer;
};
