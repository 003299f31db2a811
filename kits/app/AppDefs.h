#pragma once

// System message codes.

#include "kits/support/SupportDefs.h"

enum : uint32 {
    B_QUIT_REQUESTED = '_QRQ',
    B_READY_TO_RUN = '_RTR',
    B_PULSE = '_PUL',
    B_CANCEL = '_CNC',
    B_SIMPLE_DATA = 'DATA',
    B_REFS_RECEIVED = 'RRCV',
    B_MESSAGE_NOT_UNDERSTOOD = '_NUN',
    B_NO_REPLY = '_NRP',
    B_KEY_DOWN = '_KYD',
    B_MOUSE_DOWN = '_MDN',
    B_WINDOW_ACTIVATED = '_ACT',
    B_WINDOW_RESIZED = '_WRS',
    B_WINDOW_MOVED = '_WMV',
    B_SET_PROPERTY = 'PSET',
    B_GET_PROPERTY = 'PGET',
};
