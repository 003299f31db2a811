#pragma once

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "kits/app/Message.h"
#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

class BView;
class BWindow;

namespace kits::qt {

struct PeerLink;
class ViewMirror;
class WindowWidget;

// The native window of one BWindow and one mirror per view. GUI thread
// only; Sync and ApplyPendingInput run with the window locked.
class WindowState {
public:
    explicit WindowState(PeerLink* link);
    ~WindowState();
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

    void Sync(BWindow* window);
    // Input that could not reach the model yet, then the messages held
    // behind it, in the order they were made.
    void ApplyPendingInput(BWindow* window);
    // True while some input waits for the window's lock.
    bool HasPendingInput() const;
    // Keeps message until the input before it has reached the model.
    void HoldBehindInput(const BMessage& message);

    QWidget* TopWidget() const;
    // The widget that shows the view named by token, or null.
    QWidget* WidgetFor(uint64 token) const;
    // The mirror of the view with token; null when the view has none yet.
    ViewMirror* Mirror(uint64 token) const;
    PeerLink* Link() const { return link_; }
    // Claims a shortcut for the menu item token; false when another item
    // claimed it first.
    bool ClaimShortcut(char letter, uint32 modifiers, uint64 token);

private:
    void SyncView(BView* view, QWidget* parentWidget, BView* parentView);

    PeerLink* link_;
    QPointer<WindowWidget> top_;
    std::unordered_map<uint64, std::unique_ptr<ViewMirror>> mirrors_;
    std::map<std::pair<char, uint32>, uint64> shortcuts_;
    std::vector<uint64> topOrder_;
    std::vector<BMessage> held_;
    bool applying_ = false;
    uint64 syncPass_ = 0;
    BRect lastFrame_;
    bool shownOnce_ = false;
};

} // namespace kits::qt
