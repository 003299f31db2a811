#include "app/StatusBarView.h"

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
}

const char* StatusBarView::ConnectionText() const {
    return connection->Text();
}

const char* StatusBarView::TransfersText() const {
    return transfers->Text();
}
