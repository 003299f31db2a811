#pragma once

#include <cstdint>

enum : std::uint32_t {
    // Posted by the settings store to its looper after every save.
    MSG_REGISTER = 'QVrg',
};
