#include "app/StatusBarView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kits/interface/StringView.h"

namespace {

// Room at the left and right edges, and what the transfer counts take.
constexpr float kMargin = 4;
constexpr float kTransfersWidth = 170;

} // namespace

StatusBarView::StatusBarView(BRect frame)
    : BView(frame, "statusBar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    const BRect bounds = Bounds();
    const float split = bounds.right - kMargin - kTransfersWidth;
    connection = new BStringView(BRect(kMargin, 1, split - kMargin, bounds.bottom - 1),
                                 "txtConnection", "Offline", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    AddChild(connection);
    transfers = new BStringView(BRect(split, 1, bounds.right - kMargin, bounds.bottom - 1),
                                "txtTransfers", "", B_FOLLOW_RIGHT | B_FOLLOW_TOP);
    transfers->SetAlignment(B_ALIGN_RIGHT);
    AddChild(transfers);
    Show(ConnectionStatus{});
}

void StatusBarView::Show(const ConnectionStatus& status) {
    const std::string left = FormatConnectionPhase(status);
    const std::string right = FormatTransferCounts(status);
    if (left != connection->Text()) {
        connection->SetText(left.c_str());
        connection->Invalidate();
    }
    if (right != transfers->Text()) {
        transfers->SetText(right.c_str());
        transfers->Invalidate();
    }
    // The counts take what their text needs at the right; the connection's
    // state has the rest.
    const BRect bounds = Bounds();
    const float width = std::ceil(transfers->StringWidth(right.c_str())) + 6;
    const float split = bounds.right - kMargin - width;
    if (transfers->Frame().left != split) {
        transfers->MoveTo(split, 1);
        transfers->ResizeTo(width, bounds.Height() - 2);
        connection->ResizeTo(std::max(0.0f, split - 2 * kMargin - kMargin), bounds.Height() - 2);
    }
}

const char* StatusBarView::ConnectionText() const {
    return connection->Text();
}

const char* StatusBarView::TransfersText() const {
    return transfers->Text();
}
