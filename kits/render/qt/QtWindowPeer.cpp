#include "kits/render/qt/QtWindowPeer.h"

#include <vector>

#include "kits/app/Message.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/QtRenderer.h"
#include "kits/render/qt/QtWindowState.h"

namespace {

constexpr int kRetryDelayMs = 5;

std::mutex sLinksMutex;
std::vector<std::weak_ptr<kits::qt::PeerLink>>& Links() {
    static std::vector<std::weak_ptr<kits::qt::PeerLink>> links;
    return links;
}

} // namespace

kits::qt::PeerLink::~PeerLink() = default;

kits::qt::QtWindowPeer::QtWindowPeer(BWindow* window) : link_(std::make_shared<PeerLink>()) {
    link_->window = window;
    link_->self = link_;
    std::lock_guard<std::mutex> lock(sLinksMutex);
    auto& links = Links();
    std::erase_if(links, [](const auto& weak) { return weak.expired(); });
    links.push_back(link_);
}

kits::qt::QtWindowPeer::~QtWindowPeer() {
    Detach();
}

void kits::qt::QtWindowPeer::ModelChanged() {
    RequestSync(link_.get());
}

void kits::qt::QtWindowPeer::Detach() {
    {
        std::lock_guard<std::recursive_mutex> lock(link_->mutex);
        if (link_->window == nullptr)
            return;
        link_->window = nullptr;
    }
    std::shared_ptr<PeerLink> link = link_;
    (void)RunOnGuiThread([link] { link->state.reset(); });
}

void kits::qt::RequestSync(PeerLink* link) {
    if (link->syncQueued.exchange(true))
        return;
    std::shared_ptr<PeerLink> shared = link->self.lock();
    if (shared == nullptr)
        return;
    // Cleared only once queued, so SyncAllWindows sees every request that
    // came too early, at the cost of a second sync in a rare race.
    link->syncUnsent = true;
    if (RunOnGuiThread([shared] { SyncWindow(shared); }))
        link->syncUnsent = false;
}

void kits::qt::SyncAllWindows() {
    std::vector<std::shared_ptr<PeerLink>> links;
    {
        std::lock_guard<std::mutex> lock(sLinksMutex);
        for (const auto& weak : Links()) {
            if (auto link = weak.lock())
                links.push_back(link);
        }
    }
    for (const auto& link : links) {
        if (link->syncUnsent.exchange(false)) {
            link->syncQueued = false;
            RequestSync(link.get());
        }
    }
}

void kits::qt::SyncWindow(const std::shared_ptr<PeerLink>& link) {
    link->syncQueued = false;
    std::lock_guard<std::recursive_mutex> lock(link->mutex);
    BWindow* window = link->window;
    if (window == nullptr) {
        link->state.reset();
        return;
    }
    if (window->LockWithTimeout(0) != B_OK) {
        // Busy: a worker holds the lock. Try again shortly; nothing polls
        // once the window is idle.
        if (!link->syncQueued.exchange(true)) {
            RunOnGuiThreadLater(kRetryDelayMs, [link] {
                link->syncQueued = false;
                RequestSync(link.get());
            });
        }
        return;
    }
    if (link->state == nullptr)
        link->state = std::make_unique<WindowState>(link.get());
    link->state->ApplyPendingInput(window);
    const uint64 count = window->ChangeCount();
    link->state->Sync(window);
    link->syncedCount = count;
    window->Unlock();
}

bool kits::qt::PostToWindow(PeerLink* link, BMessage* message) {
    std::lock_guard<std::recursive_mutex> lock(link->mutex);
    BWindow* window = link->window;
    if (window == nullptr)
        return false;
    // What the person does next is handled after what they typed: input
    // still waiting for the window's lock goes first, or the message waits
    // behind it.
    WindowState* state = IsGuiThread() ? link->state.get() : nullptr;
    if (state != nullptr && state->HasPendingInput()) {
        if (window->LockWithTimeout(0) != B_OK) {
            state->HoldBehindInput(*message);
            RequestSync(link);
            return true;
        }
        state->ApplyPendingInput(window);
        window->Unlock();
    }
    return window->PostMessage(message) == B_OK;
}

bool kits::qt::WithWindowLocked(PeerLink* link, const std::function<void(BWindow*)>& work) {
    std::lock_guard<std::recursive_mutex> lock(link->mutex);
    BWindow* window = link->window;
    if (window == nullptr || window->LockWithTimeout(0) != B_OK)
        return false;
    work(window);
    window->Unlock();
    return true;
}
