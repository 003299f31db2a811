#include "WindowTracker.h"

#include <algorithm>

#include "kits/interface/FontTables.h"
#include "kits/interface/Window.h"

namespace {

class TrackedPeer : public kits::WindowPeer {
public:
    explicit TrackedPeer(BWindow* window) : window(window) {
        WindowTracker::Instance().Add(window);
    }
    ~TrackedPeer() override { WindowTracker::Instance().Remove(window); }

    void ModelChanged() override {}
    // Called by Quit and again by the destructor; the second call finds
    // nothing to remove.
    void Detach() override { WindowTracker::Instance().Remove(window); }

private:
    BWindow* window;
};

} // namespace

kits::Renderer& kits::CurrentRenderer() {
    return WindowTracker::Instance();
}

WindowTracker& WindowTracker::Instance() {
    // Never destroyed: window threads may still end while the program exits.
    static WindowTracker* tracker = new WindowTracker;
    return *tracker;
}

std::unique_ptr<kits::WindowPeer> WindowTracker::CreatePeer(BWindow* window) {
    return std::make_unique<TrackedPeer>(window);
}

float WindowTracker::StringWidth(const BFont& font, const char* text, int32 length) {
    return kits::ApproximateStringWidth(font, text, length);
}

void WindowTracker::GetHeight(const BFont& font, font_height* height) {
    kits::ApproximateHeight(font, height);
}

std::vector<BMessenger> WindowTracker::Windows() {
    // A window leaves the list (Detach) before its looper goes, and it
    // cannot leave while the list is held, so each messenger is made from a
    // live looper.
    std::lock_guard<std::mutex> hold(lock);
    std::vector<BMessenger> messengers;
    for (BWindow* window : windows)
        messengers.emplace_back(nullptr, window);
    return messengers;
}

void WindowTracker::Add(BWindow* window) {
    std::lock_guard<std::mutex> hold(lock);
    windows.push_back(window);
}

void WindowTracker::Remove(BWindow* window) {
    std::lock_guard<std::mutex> hold(lock);
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}
