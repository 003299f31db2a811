#pragma once

#include "kits/support/SupportDefs.h"

namespace kits {

// A fresh token for a view or a menu item; never 0, never reused.
uint64 NextInterfaceToken();

} // namespace kits
