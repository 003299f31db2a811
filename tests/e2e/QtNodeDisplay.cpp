// The Qt node's display: the Qt renderer's native windows, rendered and
// grabbed on the main thread, which runs the Qt event loop.

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "NodeDisplay.h"
#include "kits/render/qt/QtRenderer.h"
#include "kits/render/qt/Screenshot.h"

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

} // namespace

void node_display::Prepare() {
    (void)kits::qt::EnsureApplication();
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
