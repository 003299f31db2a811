#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/LogWindow.h"
#include "core/ClientCore.h"
#include "kits/kernel/OS.h"
#include "settings/Preferences.h"
#include "testing/TestSupport.h"
#include "transfer/HolderPeer.h"

namespace {

using testing_support::HolderPeer;
using testing_support::TempDir;
using testing_support::WaitFor;

// A download whose holder never sends the size is still running when the
// main window quits: the quit ends it and waits for it, so that its failure
// line and the freeing of its place never reach a window that has gone.
TEST(DownloadAfterWindow, EndsWithoutTouchingAMainWindowThatHasGone) {
    TempDir downloads;
    auto* window = new LogWindow(BRect(50, 50, 550, 400), "Quaver", B_TITLED_WINDOW_LOOK,
                                 B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    window->Settings().SetUser("alice");
    window->Settings().SetDownloadPath(downloads.Path().c_str());

    HolderPeer holder("1", "", HolderPeer::End::WaitForClose);
    const std::string acknowledgement = "bob " + std::to_string(testing_support::kLoopbackNumber) +
                                        " " + std::to_string(holder.Port()) +
                                        " \"C:\\Music\\Late.mp3\" 0123456789abcdef 3";
    window->Client().GetDownloads().Request(
        testing_support::ResultLine("bob", "C:\\Music\\Late.mp3", 1000));
    window->Client().GetDownloads().NewDownload(
        acknowledgement.c_str(), static_cast<unsigned short>(acknowledgement.size()));
    const thread_id downloading = find_thread("Downloading Thread");
    ASSERT_GT(downloading, 0);
    ASSERT_TRUE(WaitFor([&] { return holder.Replied(); })) << "the request has gone out";

    // Quitting cancels the download and waits for its thread.
    window->Lock();
    window->Quit();
    EXPECT_EQ(find_thread("Downloading Thread"), B_NAME_NOT_FOUND);
    holder.Hangup();
}

} // namespace
