#pragma once

#include "kits/interface/View.h"
#include "server/ConnectionStatus.h"

class BStringView;

// The line under the main window's log: where the connection stands at the
// left ("Online As bob On Test net - 3 Users, 8 Files, 0 GB"), the running
// downloads and uploads at the right.
class StatusBarView : public BView {
public:
    // The height the bar takes under the log.
    static constexpr float kHeight = 18;

    // frame spans the window's width at its bottom; the bar follows the
    // window's left, right and bottom edges.
    explicit StatusBarView(BRect frame);

    // Window locked: shows status.
    void Show(const ConnectionStatus& status);
    // Window locked: what the two parts say now.
    const char* ConnectionText() const;
    const char* TransfersText() const;

private:
    BStringView* connection = nullptr;
    BStringView* transfers = nullptr;
};
