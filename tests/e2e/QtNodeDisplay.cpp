// The Qt node's display: the Qt renderer's native windows, rendered and
// grabbed on the main thread, which runs the Qt event loop.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "NodeDisplay.h"
#include "kits/interface/Control.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/TextControl.h"
#include "kits/render/qt/QtRenderer.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/QtInput.h"

namespace {

// Any thread but the main one: runs work on the main thread and waits for
// its result; fallback when it could not be queued or took too long.
template <typename T> T OnMainThread(std::function<T()> work, T fallback) {
    auto done = std::make_shared<std::promise<T>>();
    std::future<T> result = done->get_future();
    if (!kits::qt::RunOnGuiThread([work = std::move(work), done] { done->set_value(work()); }))
        return fallback;
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return fallback;
    return result.get();
}

// Runs input on the main thread once window's native window shows its
// latest model, waiting for that from the calling thread: input itself
// never waits inside the call queued to the main thread, and when the
// window changed again in between, it is tried again.
bool WhenSynced(BWindow* window, const std::function<bool()>& input) {
    if (window == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (OnMainThread<bool>([window] { return kits::qt::IsWindowSynced(window); }, false) &&
            OnMainThread<bool>(input, false))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

void node_display::Prepare() {
    (void)kits::qt::EnsureApplication();
    testing_support::QtInputWait() = std::chrono::milliseconds(0);
}

std::vector<BMessenger> node_display::Windows() {
    return OnMainThread<std::vector<BMessenger>>(kits::qt::NativeWindows, {});
}

bool node_display::SaveScreenshot(BWindow* window, const std::string& path) {
    return OnMainThread<bool>(
        [window, path] { return kits::qt::SaveWindowScreenshot(window, path.c_str()); }, false);
}

int node_display::CountPixels(BWindow* window, BRect area, rgb_color color, int tolerance) {
    return OnMainThread<int>(
        [=] { return kits::qt::CountWindowPixels(window, area, color, tolerance); }, -1);
}

bool node_display::Click(BControl* control) {
    BWindow* window = control->Window();
    return WhenSynced(window, [=] { return testing_support::QtClick(window, control); });
}

bool node_display::Type(BTextControl* control, const std::string& text, bool enter) {
    BWindow* window = control->Window();
    return WhenSynced(window,
                      [=] { return testing_support::QtType(window, control, text, enter); });
}

bool node_display::ClickRow(BListView* list, int32 row, bool twice) {
    BWindow* window = list->Window();
    return WhenSynced(window,
                      [=] { return testing_support::QtClickRow(window, list, row, twice); });
}

bool node_display::Pick(BMenuBar* bar, const std::string& menu, const std::string& item) {
    BWindow* window = bar->Window();
    return WhenSynced(window, [=] {
        return testing_support::QtPickFromMenuBar(window, bar, menu.c_str(), item.c_str());
    });
}
