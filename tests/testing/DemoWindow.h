#pragma once

#include <string>

#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/Window.h"

class BButton;
class BListView;
class BMenuField;
class BMenuItem;
class BStatusBar;
class BTextControl;
class BTextView;

// A window with one of each kind of control, laid out like the program's
// own windows: a menu bar, text fields (one for a password), a pop-up menu
// field, buttons, a progress bar, a column header, a list of custom-drawn
// rows and a log of coloured lines on black.
class DemoWindow : public BWindow {
public:
    static constexpr uint32 kFind = 'dFnd';
    static constexpr uint32 kGet = 'dGet';
    static constexpr uint32 kSpeed = 'dSpd';
    static constexpr uint32 kConnect = 'dCon';

    DemoWindow();
    ~DemoWindow() override;

    // Runs on the window's thread.
    void MessageReceived(BMessage* message) override;

    // Any thread: one log line in a colour, as the main window writes them.
    void Log(const std::string& text, rgb_color color);

    BTextControl* artist;
    BTextControl* password;
    BMenuField* speed;
    BButton* find;
    BButton* get;
    BStatusBar* progress;
    BListView* results;
    BTextView* log;
    BMenuItem* connectItem;
    BMenuItem* dslItem;
    bool shaded = false;

private:
    void DeleteResults();
};

inline constexpr rgb_color kDemoBlue = {0, 0, 255, 0};
inline constexpr rgb_color kDemoRed = {255, 0, 0, 0};
inline constexpr rgb_color kDemoGreen = {0, 255, 0, 0};
