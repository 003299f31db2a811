#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "kits/interface/Renderer.h"

class BMessage;
class BWindow;

namespace kits::qt {

class WindowState;

// What the GUI thread and the window's threads share about one window.
struct PeerLink {
    // Guards window. Held by the GUI thread while it uses the window, and
    // by ~BWindow while it detaches, so the window never goes mid-sync.
    std::recursive_mutex mutex;
    BWindow* window = nullptr;
    std::atomic<bool> syncQueued{false};
    // Set while a sync request may not have reached the GUI thread: it was
    // made before the application existed, or is being queued right now.
    std::atomic<bool> syncUnsent{false};
    // The ChangeCount() the native window shows.
    std::atomic<uint64> syncedCount{0};
    std::weak_ptr<PeerLink> self;
    // GUI thread only.
    std::unique_ptr<WindowState> state;

    ~PeerLink();
};

// The Qt side of one BWindow. Changes are copied by SyncWindow on the GUI
// thread, which never blocks on the window's lock.
class QtWindowPeer : public WindowPeer {
public:
    explicit QtWindowPeer(BWindow* window);
    ~QtWindowPeer() override;

    // Any thread, window locked.
    void ModelChanged() override;
    // Any thread.
    void Detach() override;

    const std::shared_ptr<PeerLink>& Link() const { return link_; }

private:
    std::shared_ptr<PeerLink> link_;
};

// Any thread: asks the GUI thread to copy the window's model.
void RequestSync(PeerLink* link);
// GUI thread: copies the model into the native window, or retries soon
// when the window is locked by another thread.
void SyncWindow(const std::shared_ptr<PeerLink>& link);
// GUI thread: queues the syncs asked for before the application existed.
void SyncAllWindows();
// Any thread: posts to the window unless it is gone; true when posted.
bool PostToWindow(PeerLink* link, BMessage* message);
// GUI thread: runs work with the window try-locked; false (work not run)
// when the window is busy or gone.
bool WithWindowLocked(PeerLink* link, const std::function<void(BWindow*)>& work);

} // namespace kits::qt
