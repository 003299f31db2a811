#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/interface/Renderer.h"

class BWindow;

// The headless renderer of the Quaver copies that the end-to-end test runs,
// with one addition: it knows every window that exists, so the test can
// reach windows that the program makes and forgets on its own (transfer
// windows). Windows exist only as their models, as with render/headless.
class WindowTracker : public kits::Renderer {
public:
    // Any thread.
    static WindowTracker& Instance();

    std::unique_ptr<kits::WindowPeer> CreatePeer(BWindow* window) override;
    float StringWidth(const BFont& font, const char* text, int32 length) override;
    void GetHeight(const BFont& font, font_height* height) override;
    BRect ScreenFrame() override { return BRect(0, 0, 1023, 767); }
    bool IsRendererThread() override { return false; }
    void RunUntil(const std::function<bool()>&) override {}

    // Any thread: messengers to the windows that exist now, oldest first.
    // A window may have gone by the time a messenger is used; its sends and
    // LockTarget then fail cleanly.
    std::vector<BMessenger> Windows();

    // Called by the peers. Any thread.
    void Add(BWindow* window);
    void Remove(BWindow* window);

private:
    std::mutex lock;
    std::vector<BWindow*> windows;
};
