#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kits/interface/Window.h"

class BButton;
class BInvoker;
class BTextView;

enum button_width {
    B_WIDTH_AS_USUAL,
    B_WIDTH_FROM_WIDEST,
    B_WIDTH_FROM_LABEL,
};

enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

// A small modal window with a text and one to three buttons. button0 is
// the leftmost; the last button given is the default (Enter presses it).
class BAlert : public BWindow {
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    ~BAlert() override;

    // Shows the alert and blocks the calling thread until a button is
    // pressed; returns its index. The alert is gone when Go returns. Never
    // call it while holding a window lock that the renderer or another
    // looper needs. On the renderer's own thread it keeps the screen alive.
    int32 Go();
    // Shows the alert and returns at once; the press is sent to invoker
    // with the button's index as the int32 "which". A null invoker only
    // closes the alert.
    status_t Go(BInvoker* invoker);

    BButton* ButtonAt(int32 index) const;
    // A key that presses button index as a click would (B_ESCAPE for the
    // one that backs out). The window locked.
    void SetShortcut(int32 index, char key);
    char Shortcut(int32 index) const;
    BTextView* TextView() const { return textView_; }
    alert_type Type() const { return type_; }

    void MessageReceived(BMessage* message) override;

    struct Shared;

private:
    void Layout(button_width width);

    BTextView* textView_ = nullptr;
    std::vector<BButton*> buttons_;
    std::vector<char> shortcuts_;
    alert_type type_;
    std::shared_ptr<Shared> shared_;
};

namespace kits {

// An alert on the screen, as the user (or a test) sees it.
struct OpenAlert {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
};

// Any thread: the alerts that are shown and not yet answered, oldest first.
std::vector<OpenAlert> OpenAlerts();
// Any thread: presses button index of the oldest open alert with this
// title (any alert when title is null). False when there is none.
bool PressAlertButton(const char* title, int32 index);
// Any thread: the oldest open alert with this title (any when null), or
// null. The pointer is good only until one of its buttons is pressed.
BAlert* OpenAlertWindow(const char* title);

} // namespace kits
