#pragma once

#include <functional>
#include <memory>

#include "kits/interface/Font.h"
#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

class BWindow;

// The interface between the window model and whatever shows it. A program
// links exactly one renderer (render/qt or render/headless), which defines
// kits::CurrentRenderer().
namespace kits {

// The native side of one window.
class WindowPeer {
public:
    virtual ~WindowPeer() = default;

    // Any thread, with the window locked: the model changed. Must not block;
    // the renderer copies the change later on its own thread.
    virtual void ModelChanged() = 0;
    // Any thread: the window is being destroyed. After this returns the
    // renderer never touches the window again. Called by ~BWindow before
    // the views are destroyed, with the window locked.
    virtual void Detach() = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // Any thread. The peer for a new window.
    virtual std::unique_ptr<WindowPeer> CreatePeer(BWindow* window) = 0;
    // Any thread.
    virtual float StringWidth(const BFont& font, const char* text, int32 length) = 0;
    // Any thread.
    virtual void GetHeight(const BFont& font, font_height* height) = 0;
    // Any thread. The screen, inclusive, in screen coordinates.
    virtual BRect ScreenFrame() = 0;
    // True on the thread that runs the renderer's event loop.
    virtual bool IsRendererThread() = 0;
    // On the renderer's thread: handles events until done() holds, so that a
    // blocking call made there (BAlert::Go) does not freeze the screen.
    virtual void RunUntil(const std::function<bool()>& done) = 0;
};

Renderer& CurrentRenderer();

} // namespace kits
