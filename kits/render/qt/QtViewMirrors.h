#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

class BView;

namespace kits::qt {

class WindowState;

// The native widget of one view and what of the view it last copied.
// GUI thread only; Update runs with the window locked.
class ViewMirror {
public:
    ViewMirror(WindowState* state, uint64 token) : state_(state), token_(token) {}
    virtual ~ViewMirror();
    // The mirror deletes its widget: a copy would delete it twice.
    ViewMirror(const ViewMirror&) = delete;
    ViewMirror& operator=(const ViewMirror&) = delete;

    // The widget; null once Qt destroyed it with a parent.
    QWidget* Widget() const { return widget_; }
    // Where the view's children go.
    virtual QWidget* ChildParent() const { return widget_; }
    // Copies the view's state into the widget.
    virtual void Update(BView* view) = 0;
    // A list or text view that shows the bars of its BScrollView itself.
    virtual bool ScrollsItself() const { return false; }
    // Input (typed text, a scroll) waiting for the window's lock.
    virtual void ApplyPendingInput(BView*) {}
    virtual bool HasPendingInput() const { return false; }

    uint64 Token() const { return token_; }

    // Book-keeping of WindowState.
    uint64 seenPass = 0;
    BRect lastGeometry;
    std::vector<uint64> childOrder;

protected:
    void SetWidget(QWidget* widget) { widget_ = widget; }

    WindowState* state_;
    uint64 token_;

private:
    QPointer<QWidget> widget_;
};

// The mirror for view's kind, with its widget created under parent.
std::unique_ptr<ViewMirror> CreateMirror(BView* view, WindowState* state, QWidget* parent);

} // namespace kits::qt
