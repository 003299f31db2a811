/*
 * Renders two people windows with sample data and saves a picture of each, checking on the way
 * that the data arrived. Each window is filled through messages, then polled under its lock until
 * it shows the expected state, and only then saved. The waits run through ProcessEventsUntil, so
 * that Qt's events are handled while the window threads work.
 */
#include <gtest/gtest.h>

#include <string>

#include "kits/app/Application.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/ListView.h"
#include "kits/interface/UserInput.h"
#include "kits/render/qt/Screenshot.h"
#include "people/BrowseTexts.h"
#include "people/PeopleMessages.h"
#include "server/PeopleProtocol.h"
#include "testing/PostedPeopleCommands.h"
#include "testing/QtTeardown.h"
#include "testing/WindowPixels.h"
#include "windows/common/ResultList.h"
#include "windows/people/BrowseWindow.h"
#include "windows/people/WhoisWindow.h"

namespace {

using kits::qt::ProcessEventsUntil;
using kits::qt::SaveWindowScreenshot;
using kits::qt::ScreenshotDir;

// Renders the who-is window with an answer and a browse window grouped by
// folder with two rows selected, and saves both.
TEST(PeopleWindowsScreenshot, WhoIsRowsAndBrowseFolders) {
    BApplication app("application/x-vnd.Fernhill-Quaver-people-windows-screenshot");
    // Gives the browse window's commands a running target; the test does not look at what arrives.
    auto* commands = new BLooper("commands");
    commands->Run();
    testing_support::PostedPeopleCommands asked(BMessenger{commands});

    // The name holds a single byte above ASCII, so the picture also shows how such names are
    // drawn. A hex escape runs on while hex digits follow, so it ends here just because r is not
    // one.
    auto* whois = new WhoisWindow(BRect(60, 60, 439, 289), "J\xf6rg");
    const BMessenger whoisMessenger(whois);
    whois->Show();
    BMessage answer = WhoisWindow::AnswerMessage(
        WhoisInfo{"J\xf6rg", "User", 7384, "Lobby Demo", "Active", 412, 2, 1, 8, "nap v1.0"});
    ASSERT_EQ(whoisMessenger.SendMessage(&answer), B_OK);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        // A failed lock counts as not ready yet and is tried again. The value is copied out so
        // that the window is unlocked before the comparison.
        if (!whoisMessenger.LockTarget())
            return false;
        const std::string level = whois->ValueOf("Level:");
        whois->Unlock();
        return level == "User";
    }));
    EXPECT_TRUE(SaveWindowScreenshot(whois, (ScreenshotDir() + "/whois-window.png").c_str()));

    auto* browse = new BrowseWindow(BRect(80, 80, 879, 479), "J\xf6rg", asked, 8);
    const BMessenger browseMessenger(browse);
    browse->Show();
    for (const char* file :
         {"C:\\Music\\Rock\\Queen - Innuendo.mp3", "C:\\Music\\Jazz\\Coltrane - Blue Train.mp3",
          "C:\\Music\\Rock\\Queen - Bicycle.mp3", "C:\\Music\\Bj\xf6rk\\J\xf3ga.mp3",
          "C:\\Music\\Jazz\\Davis - So What.mp3"}) {
        BMessage entry(MSG_BROWSE_ENTRY);
        // Each file travels as one formatted line, which the window has to take apart again. The
        // temporary string lives until AddString returns, so passing its c_str is fine.
        entry.AddString("line", FormatBrowseResultLine(BrowseEntry{"J\xf6rg", file, "d", "4100000",
                                                                   "192", "44100", "215"})
                                    .c_str());
        ASSERT_EQ(browseMessenger.SendMessage(&entry), B_OK);
    }
    BListView* list = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        if (!browseMessenger.LockTarget())
            return false;
        // The list is fetched under the lock but used after it, which holds as long as the browse
        // window stays open.
        list = browse->results->List();
        const bool all = browse->results->CountShown() == 5;
        browse->Unlock();
        return all;
    }));
    ASSERT_EQ(kits::SimulateSelectRow(list, 3), B_OK);
    // Shift extends the selection from row 3 to row 4 instead of moving it.
    ASSERT_EQ(kits::SimulateSelectRow(list, 4, B_SHIFT_KEY), B_OK);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        if (!browseMessenger.LockTarget())
            return false;
        // Index 1 is the second selected row, so 4 means that rows 3 and 4 are both selected.
        const bool selected = list->CurrentSelection(1) == 4;
        browse->Unlock();
        return selected;
    }));
    EXPECT_TRUE(SaveWindowScreenshot(browse, (ScreenshotDir() + "/browse-folders.png").c_str()));

    // The windows go before the looper, as the browse window's commands are addressed to it. A
    // fatal failure inside the helper would return only from the helper, so the macro makes it end
    // the test.
    ASSERT_NO_FATAL_FAILURE(testing_support::QuitShownWindow(whois, whoisMessenger));
    ASSERT_NO_FATAL_FAILURE(testing_support::QuitShownWindow(browse, browseMessenger));
    testing_support::QuitAndJoin(commands);
}

} // namespace
