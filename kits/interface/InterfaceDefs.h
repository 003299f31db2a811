#pragma once

#include "kits/support/SupportDefs.h"

// Constants shared by several views and controls.

enum alignment {
    B_ALIGN_LEFT,
    B_ALIGN_RIGHT,
    B_ALIGN_CENTER,
};

enum orientation {
    B_HORIZONTAL,
    B_VERTICAL,
};

enum border_style {
    B_PLAIN_BORDER,
    B_FANCY_BORDER,
    B_NO_BORDER,
};

// Scroll bars are this many pixels thick (a vertical bar's width, a
// horizontal bar's height).
inline constexpr float B_V_SCROLL_BAR_WIDTH = 14.0f;
inline constexpr float B_H_SCROLL_BAR_HEIGHT = 14.0f;

// Keyboard modifiers. B_COMMAND_KEY is the Control key on this desktop.
enum {
    B_SHIFT_KEY = 0x00000001,
    B_COMMAND_KEY = 0x00000002,
    B_CONTROL_KEY = 0x00000004,
    B_CAPS_LOCK = 0x00000008,
    B_OPTION_KEY = 0x00000040,
};

// Keys as KeyDown's bytes give them.
enum {
    B_BACKSPACE = 0x08,
    B_ENTER = 0x0a,
    B_ESCAPE = 0x1b,
    B_DELETE = 0x7f,
};

// Values of a two-state control.
enum {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};
