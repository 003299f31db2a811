// Without a display there is no desktop to ask.

#include "kits/interface/Desktop.h"

namespace {

class HeadlessDesktop : public kits::Desktop {
public:
    bool OpenFolder(const std::string&) override { return false; }
    void Notify(const kits::DesktopNotification&) override {}
};

} // namespace

kits::Desktop& kits::SystemDesktop() {
    static HeadlessDesktop desktop;
    return desktop;
}
