#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "kits/interface/View.h"

class BButton;
class BStatusBar;

// Posted to the transfer window by a row's Cancel button; the message's
// "row" pointer names the row.
enum : uint32 { MSG_CANCEL_TRANSFER = 'QVcd' };
// Posted to the transfer window to set a row's figures line: "row" names
// the row, "text" is the line, and "ended" (when true) ends the row.
enum : uint32 { MSG_ROW_FIGURES = 'QVrf' };

// One transfer in a transfer window: a labelled status bar whose maximum is
// the transfer's size, and below it the transfer's figures (done of size,
// percent, rate, time left) at the left and a Cancel button at the right.
// Rows are 100 pixels high and as wide as their window: the bar and the
// figures follow its width, the button its right edge.
class DownloadView : public BView {
public:
    // Byte counts cross this interface as float, as the status bar wants them.
    DownloadView(BRect frame, const char* name, const char* label, float total);
    // The row width that shows the usual figures ("1023.9 of 1023.9 MB,
    // 1023.9 KB/s, 59:59 left") whole beside Cancel, and a usual name and
    // percent whole above the bar, in the plain font.
    static float PreferredWidth();
    ~DownloadView() override;

    // Any thread; Refresh reads the flag under the window lock.
    void SetFinished(bool finished);
    // The transfer has ended: the row no longer answers Cancel, its button
    // shows so, and it counts as finished. The caller holds the window's lock.
    void End();
    bool IsFinished() const;
    // The caller holds the window's lock.
    void AddBytesReceived(float count);
    // The line of figures below the bar. The caller holds the window's lock.
    void SetFigures(const std::string& text);
    const std::string& Figures() const { return figures; }
    // Runs on the GUI thread with the window locked: draws the figures.
    void Draw(BRect update) override;

    // What Cancel does: the worker hands in a way to stop its transfer and
    // takes it back (with an empty function) before that becomes invalid.
    // The caller holds the window's lock.
    void SetCancelHook(std::function<void()> hook);
    // Runs on the window thread, with the window locked.
    void Cancel();

    BStatusBar* StatusBar() const { return statusBar; }
    float Total() const { return total; }

private:
    BStatusBar* statusBar = nullptr;
    BButton* cancelButton = nullptr;
    std::atomic<bool> finished{false};
    float total;
    std::function<void()> cancelHook;
    std::string figures;
};
