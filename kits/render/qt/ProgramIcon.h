#pragma once

#include <QIcon>

namespace kits::qt {

// GUI thread. The program's icon: the one installed in the icon theme
// ("quaver") when it can be drawn, else the same picture built in.
QIcon ProgramIcon();
// GUI thread. The built-in picture alone, at the given sizes.
QIcon BuiltInProgramIcon();

} // namespace kits::qt
