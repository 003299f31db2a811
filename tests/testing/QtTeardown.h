#pragma once

// The end of a test that renders with Qt on its own thread: the loopers'
// threads must be gone before the test's application and the process's
// statics are, and a window's thread may wait on Qt's events while it quits.

#include <gtest/gtest.h>

#include "kits/app/Looper.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"
#include "kits/render/qt/Screenshot.h"

namespace testing_support {

// Quits the shown window messenger names, handling Qt's events until it is
// gone, and waits for its thread. On the main thread.
inline void QuitShownWindow(BWindow* window, const BMessenger& messenger) {
    ASSERT_TRUE(messenger.LockTarget());
    const thread_id windowThread = window->Thread();
    window->Quit();
    ASSERT_TRUE(kits::qt::ProcessEventsUntil([&] { return !messenger.IsValid(); }));
    status_t ignored;
    (void)wait_for_thread(windowThread, &ignored);
}

// Quits a running looper that nobody holds locked and waits for its thread.
inline void QuitAndJoin(BLooper* looper) {
    const thread_id thread = looper->Thread();
    looper->Lock();
    looper->Quit();
    status_t ignored;
    (void)wait_for_thread(thread, &ignored);
}

} // namespace testing_support
