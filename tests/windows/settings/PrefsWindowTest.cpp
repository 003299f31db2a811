/*
 * Drives the preferences form with simulated typing, clicks, picks and drops, and checks what
 * reaches the store, the settings file and the log. A test seeds the store, opens a window on it,
 * acts, and either waits for the window to close before reading what was saved or reads the open
 * form. The window handles its messages on its own thread, so its views are read under the
 * window's lock and outcomes are awaited with WaitFor. The registersSeen count is shared between
 * the helpers and the tests, as the baseline for telling new save notices from old ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/CheckBox.h"
#include "kits/interface/ListView.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/StringView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "kits/storage/Entry.h"
#include "kits/storage/Path.h"
#include "settings/Preferences.h"
#include "settings/PreferencesFile.h"
#include "settings/SettingsMessages.h"
#include "testing/PanelTestSupport.h"
#include "testing/PostedSettingsCommands.h"
#include "testing/TestSupport.h"
#include "windows/settings/OpenDirPanel.h"
#include "windows/settings/PrefsWindow.h"

using prefs_test::RowOf;
using testing_support::TempDir;
using testing_support::WaitFor;

namespace {

// A store saved with known values in a private settings directory, and a
// log standing in for the main window that the store notifies.
class PrefsWindowTest : public prefs_test::PanelTest {
protected:
    // XDG_CONFIG_HOME is redirected before the store is made and loaded, so neither step touches
    // the settings of the user running the tests.
    void SetUp() override {
        PanelTest::SetUp();
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, because the pointer getenv returned need not survive the setenv that
        // follows.
        previousConfig = previous != nullptr ? previous : "";
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        // The target is set before the store exists, so the first save already has somewhere to
        // post.
        saved.target = BMessenger(log);
        prefs = std::make_unique<Preferences>(&saved);
        prefs->InitPreferences();
    }

    // The window goes first because it works on the raw pointer to the store that OpenWindow gave
    // it; only then is the store dropped and the environment put back.
    void TearDown() override {
        CloseWindow();
        prefs.reset();
        setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
        PanelTest::TearDown();
    }

    // Fills the store with a fixed set of values, saves them and reads them back. The connection
    // is a speed code given as text, such as "7". A failed assertion here ends only this helper,
    // not the calling test.
    void Seed(const char* connection) {
        prefs->SetUser("alice");
        prefs->SetPassword("s3cret");
        prefs->SetPort("6699");
        prefs->SetConnection(connection);
        prefs->SetEmail("alice@example.org");
        prefs->SetShareDir((root + "/Music").c_str());
        prefs->SetDownloadPath((root + "/Downloads").c_str());
        prefs->SetServer("dir.example:8875");
        prefs->SetIndex("");
        prefs->SaveFile();
        // Loaded again from the file just written, so a test starts from what loading yields and
        // not from what the setters left behind.
        prefs->InitPreferences();
        // The notice of the save arrives later than the save itself. Taking it in here keeps it
        // from being counted as one caused by the test: with a baseline of 0 the wait ends at a
        // count of 1, and 1 becomes the new baseline.
        ASSERT_TRUE(WaitFor([&] { return log->Count(MSG_REGISTER) > registersSeen; }));
        registersSeen = log->Count(MSG_REGISTER);
    }

    // The window deletes itself when it quits, so the raw pointer must not be used after a close;
    // windowMessenger is what tells whether the window still lives.
    void OpenWindow(const char* title = "Preferences") {
        window = new PrefsWindow(title, prefs.get());
        window->Show();
        windowMessenger = BMessenger(window);
    }

    // Does nothing when no window was opened or it has already closed: the messenger is then
    // invalid and the wait ends at once. Quit needs the lock held, and there is no Unlock after it
    // because the window is gone by then.
    void CloseWindow() {
        if (windowMessenger.IsValid() && window->Lock())
            window->Quit();
        ASSERT_TRUE(WaitFor([&] { return !windowMessenger.IsValid(); }));
    }

    // Returns the outcome instead of asserting, so that ASSERT_TRUE in the caller stops the test
    // itself and not just a helper.
    bool WindowClosed() {
        return WaitFor([&] { return !windowMessenger.IsValid(); });
    }

    // Gives null both for an unknown name and for a view of another type. The lock is released
    // before returning, so callers that read the view take the lock themselves; some hold it
    // already when they call, which relies on the window's lock nesting.
    template <typename T> T* Find(const char* name) {
        window->Lock();
        T* view = dynamic_cast<T*>(window->FindView(name));
        window->Unlock();
        return view;
    }

    // The text is copied while the lock is held. "(none)" keeps a missing field apart from an
    // empty one, which gives "".
    std::string TextOf(const char* name) {
        window->Lock();
        auto* field = dynamic_cast<BTextControl*>(window->FindView(name));
        std::string text = field != nullptr ? field->Text() : "(none)";
        window->Unlock();
        return text;
    }

    // Reads the item shown in the menu field itself, which need not be the text of an entry in its
    // menu.
    std::string SpeedLabel() {
        window->Lock();
        std::string label = Find<BMenuField>("TOVTranslation")->MenuItem()->Label();
        window->Unlock();
        return label;
    }

    // Looks the item up by its exact label under the lock, then picks it with the lock released,
    // so the window's thread is free to act on it. The field may change a little later, so callers
    // that read the label wait for it.
    void PickSpeed(const char* label) {
        auto* field = Find<BMenuField>("TOVTranslation");
        window->Lock();
        BMenuItem* item = field->Menu()->FindItem(label);
        window->Unlock();
        ASSERT_NE(item, nullptr) << label;
        ASSERT_EQ(kits::SimulatePick(item), B_OK);
    }

    void Click(const char* name) { ASSERT_EQ(kits::SimulateClick(Find<BButton>(name)), B_OK); }

    // Waits until everything sent to the window before has been handled:
    // the marker fills the shared-directory field.
    void Settle() {
        // Messages are handled in the order they arrive, so once the marker's path shows, whatever
        // was queued earlier has been dealt with. The field must not hold that path beforehand, or
        // the wait would end too soon, and whatever it did hold is overwritten: a later Save
        // stores the marker's path.
        BMessage marker(B_REFS_RECEIVED);
        entry_ref ref;
        get_ref_for_path((root + "/.cache").c_str(), &ref);
        marker.AddRef("refs", &ref);
        ASSERT_EQ(windowMessenger.SendMessage(&marker), B_OK);
        ASSERT_TRUE(WaitFor([&] { return TextOf("txtShared") == root + "/.cache"; }));
    }

    // Reads from the fixture's own folder and not from XDG_CONFIG_HOME, so it still finds the
    // original file while a test points the variable elsewhere. A file that cannot be opened reads
    // as an empty string.
    std::string SettingsFile() {
        std::ifstream in(config / "Quaver.prefs", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Stands in for the user's settings folder and holds the Quaver.prefs that SettingsFile reads.
    TempDir config;
    std::string previousConfig;
    // Posts MSG_REGISTER to the log at each save.
    testing_support::PostedSettingsCommands saved;
    // Declared after the command object whose address it is given, so it is destroyed before it.
    std::unique_ptr<Preferences> prefs;
    // Not owned: the window deletes itself on quitting, and the pointer keeps its old value
    // afterwards.
    PrefsWindow* window = nullptr;
    BMessenger windowMessenger;
    // Number of MSG_REGISTER messages already accounted for. Seed moves it on, and a test that
    // saves within a loop must do so too before seeding again.
    size_t registersSeen = 0;
};

TEST_F(PrefsWindowTest, SaveStoresThePickedSpeedOrKeepsTheStoredCode) {
    struct Case {
        // Picked in turn, the last one counting: "T3 or greater" then "DSL" stores 8. With no
        // picks the seeded 7 has to come out unchanged.
        std::vector<const char*> picks;
        const char* stored;
    };
    const Case cases[] = {
        {{}, "7"},
        {{"T3 or greater", "DSL"}, "8"},
        {{"Unknown"}, "0"},
        {{"T3 or greater"}, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Seeded anew each round, so the code the last round stored cannot pass for this round's
        // result.
        Seed("7");
        OpenWindow();
        for (const char* label : c.picks)
            PickSpeed(label);
        Click("cmdSave");
        ASSERT_TRUE(WindowClosed());
        EXPECT_STREQ(prefs->GetConnection(), c.stored);
        // The line breaks on both sides make the match cover the whole line; without the last one,
        // a stored 70 would pass for 7.
        EXPECT_NE(SettingsFile().find(std::string("\nCONNECTION=") + c.stored + "\n"),
                  std::string::npos);
    }
}

TEST_F(PrefsWindowTest, SaveWritesEveryFieldAndAnEmptySharedDirectory) {
    // The speed is not touched in this test, so the 3 seeded here must come back as CONNECTION=3.
    Seed("3");
    OpenWindow("Registration");
    struct Typed {
        const char* field;
        const char* text;
    };
    const Typed typed[] = {
        {"txtUsername", "bob"},
        {"txtPassword", "pa55 PORT=1"},
        {"txtPort", "6700"},
        {"txtEmail", "bob@example.org"},
        {"txtShared", ""},
        {"txtDownloadPath", "/tmp/in"},
        {"txtServer", "dir.test:9000"},
        {"txtIndex", "127.0.0.1:8888"},
    };
    for (const Typed& t : typed)
        ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>(t.field), t.text), B_OK) << t.field;
    Click("cmdSave");
    ASSERT_TRUE(WindowClosed());

    // Comparing the whole file pins down the order of the keys and the closing full stop, and
    // shows that no other key slips in. The password holds a space and text that looks like
    // another key, yet must stay on its own line without changing PORT. SHAREDIR keeps its line
    // though it is empty.
    EXPECT_EQ(SettingsFile(), "USER=bob\nPASSWORD=pa55 PORT=1\nPORT=6700\nCONNECTION=3\n"
                              "EMAIL=bob@example.org\nSHAREDIR=\nDLPATH=/tmp/in\n"
                              "SERVER=dir.test:9000\nINDEX=127.0.0.1:8888\n.");
    // An emptied shared directory is reported as null, not as an empty string.
    EXPECT_EQ(prefs->GetShareDir(), nullptr);
    EXPECT_STREQ(prefs->GetUser(), "bob");
    EXPECT_STREQ(prefs->GetIndex(), "127.0.0.1:8888");
    // Exactly one more than at seeding: one Save posts one notice.
    EXPECT_TRUE(WaitFor([&] { return log->Count(MSG_REGISTER) == registersSeen + 1; }));
}

TEST_F(PrefsWindowTest, UploadsAtOnceAreShownAndSavedOnlyWhenNotTheDefault) {
    Seed("3");
    const struct {
        const char* typed;
        // What the store holds after the Save. 0 is kept as a real value, "many" falls back to the
        // default of 4, and 999 is cut to kMaxUploadSlots, which the file shows as 64.
        int slots;
        const char* line; // in the file, or nothing
    } cases[] = {{"2", 2, "\nUPLOADS=2\n."},
                 {"0", 0, "\nUPLOADS=0\n."},
                 {"4", 4, nullptr},
                 {"many", 4, nullptr},
                 {"999", kMaxUploadSlots, "\nUPLOADS=64\n."}};
    // The store is seeded once for all rounds, so each form opens with what the round before
    // saved: 4 at first, then 2, then 0.
    std::string shown = "4";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        OpenWindow();
        EXPECT_EQ(TextOf("txtUploads"), shown);
        ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>("txtUploads"), c.typed), B_OK);
        Click("cmdSave");
        ASSERT_TRUE(WindowClosed());
        EXPECT_EQ(prefs->GetUploadSlots(), c.slots);
        const std::string file = SettingsFile();
        // Compared with the end of the file, so UPLOADS must be the last key before the full stop.
        // With the default of 4 the key must be missing, even though an earlier round wrote it.
        if (c.line != nullptr)
            EXPECT_EQ(file.substr(file.size() - std::string(c.line).size()), c.line);
        else
            EXPECT_EQ(file.find("UPLOADS="), std::string::npos);
        // Built from the stored number and not from the typed text: after "many" the next form has
        // to open with 4.
        shown = std::to_string(c.slots);
    }
}

// Each switch shows as a check box, ticked while it is on (also for a
// file that does not name it); Save writes the box's value, and the file
// names a switch only while it is off.
TEST_F(PrefsWindowTest, SwitchesAreCheckBoxesThatSaveTheirKeyOnlyWhenOff) {
    Seed("3");
    // Pairs each box with the exact line the file holds while the switch is off and with a getter
    // that reads it back from the store. The off value differs by key: KEEPCHATS says "no" where
    // the other three say 0.
    const struct Switch {
        const char* box;
        const char* label;
        const char* offLine;
        std::function<bool(const Preferences&)> on;
    } switches[] = {
        {"chkTransferWindows", "Open a window for each transfer", "\nTRANSFERWINDOWS=0\n",
         [](const Preferences& p) { return p.GetTransferWindows(); }},
        {"chkOpenTransfers", "Open the Transfers window when the first transfer starts",
         "\nOPENTRANSFERS=0\n", [](const Preferences& p) { return p.GetOpenTransfersList(); }},
        {"chkNotify", "Show a desktop notification when a download completes or fails",
         "\nNOTIFY=0\n", [](const Preferences& p) { return p.GetTransferNotices(); }},
        {"chkKeepChats", "Keep conversations in files", "\nKEEPCHATS=no\n",
         [](const Preferences& p) { return p.KeepsConversations(); }},
    };
    ASSERT_EQ(SettingsFile().find("TRANSFERWINDOWS"), std::string::npos);
    // A missing box gives -1, which matches neither the on nor the off value, so it fails
    // whichever state is expected.
    const auto boxValue = [&](const char* name) {
        auto* box = Find<BCheckBox>(name);
        window->Lock();
        const int32 value = box != nullptr ? box->Value() : -1;
        window->Unlock();
        return value;
    };
    // Each switch is turned off alone while the others stay on, so a box wired to the wrong switch
    // shows up in the checks on its neighbours.
    for (const Switch& turned : switches) {
        SCOPED_TRACE(turned.box);
        // Every switch on: a file without their keys.
        prefs->SetTransferWindows(true);
        prefs->SetOpenTransfersList(true);
        prefs->SetTransferNotices(true);
        prefs->SetKeepsConversations(true);
        ASSERT_EQ(prefs->WriteFile(), B_OK);
        // Loading after the write means the boxes below get their ticks from a file that names no
        // switch, and not from the setters just called.
        ASSERT_TRUE(prefs->InitPreferences());
        OpenWindow();
        for (const Switch& each : switches) {
            EXPECT_EQ(boxValue(each.box), B_CONTROL_ON) << each.box;
            window->Lock();
            EXPECT_STREQ(Find<BCheckBox>(each.box)->Label(), each.label);
            window->Unlock();
        }
        // This one cleared and saved: only its key is written, as off.
        ASSERT_EQ(kits::SimulateClick(Find<BCheckBox>(turned.box)), B_OK);
        Click("cmdSave");
        ASSERT_TRUE(WindowClosed());
        const std::string file = SettingsFile();
        for (const Switch& each : switches) {
            // Both references point into the same array, so equal addresses mean the same switch.
            const bool isTurned = &each == &turned;
            EXPECT_EQ(each.on(*prefs), !isTurned) << each.box;
            EXPECT_EQ(file.find(each.offLine) != std::string::npos, isTurned) << each.box;
        }
        // Shown cleared when the form opens again; ticked again, it goes.
        OpenWindow();
        EXPECT_EQ(boxValue(turned.box), B_CONTROL_OFF);
        ASSERT_EQ(kits::SimulateClick(Find<BCheckBox>(turned.box)), B_OK);
        Click("cmdSave");
        ASSERT_TRUE(WindowClosed());
        // Both ends are checked: the store has the switch on again, and its line has left the
        // file.
        EXPECT_TRUE(turned.on(*prefs));
        EXPECT_EQ(SettingsFile().find(turned.offLine), std::string::npos);
    }
}

TEST_F(PrefsWindowTest, BandwidthLimitsAreShownAndSavedOnlyWhenSet) {
    Seed("3");
    // A limit of 0 means none, and "0", an empty field and text such as "fast" all come to that.
    // The rounds share one seeded store, so the second also has to clear the upload limit of 50
    // that the first one saved.
    const struct {
        const char* typedUp;
        const char* typedDown;
        uint32_t up;
        uint32_t down;
        const char* lines; // in the file, or nothing
    } cases[] = {{"50", "4096", 50, 4096, "\nUPLIMIT=50\nDOWNLIMIT=4096\n"},
                 {"", "100", 0, 100, "\nDOWNLIMIT=100\n"},
                 {"0", "fast", 0, 0, nullptr}};
    std::string shownUp;
    std::string shownDown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typedUp);
        OpenWindow();
        EXPECT_EQ(TextOf("txtUploadLimit"), shownUp);
        EXPECT_EQ(TextOf("txtDownloadLimit"), shownDown);
        ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>("txtUploadLimit"), c.typedUp), B_OK);
        ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>("txtDownloadLimit"), c.typedDown), B_OK);
        Click("cmdSave");
        ASSERT_TRUE(WindowClosed());
        EXPECT_EQ(prefs->GetUploadLimit(), c.up);
        EXPECT_EQ(prefs->GetDownloadLimit(), c.down);
        const std::string file = SettingsFile();
        // "LIMIT=" is part of both keys, so one search shows that neither was written.
        if (c.lines != nullptr)
            EXPECT_NE(file.find(c.lines), std::string::npos) << file;
        else
            EXPECT_EQ(file.find("LIMIT="), std::string::npos) << file;
        // No limit is shown as an empty field and not as 0. After the second round the form must
        // open with nothing for uploads and 100 for downloads.
        shownUp = c.up == 0 ? "" : std::to_string(c.up);
        shownDown = c.down == 0 ? "" : std::to_string(c.down);
    }
}

TEST_F(PrefsWindowTest, FormShowsTheStoreAndHidesThePassword) {
    Seed("5");
    OpenWindow();
    EXPECT_EQ(TextOf("txtUsername"), "alice");
    // The field still returns the real text; hiding concerns only what is drawn, which is checked
    // separately below.
    EXPECT_EQ(TextOf("txtPassword"), "s3cret");
    EXPECT_EQ(TextOf("txtPort"), "6699");
    EXPECT_EQ(TextOf("txtShared"), root + "/Music");
    EXPECT_EQ(TextOf("txtServer"), "dir.example:8875");
    EXPECT_EQ(TextOf("txtIndex"), "");
    // The label that belongs to the seeded code 5.
    EXPECT_EQ(SpeedLabel(), "64K ISDN");

    // Held until the last frame is read, so the positions compared belong to one state of the
    // window; the Find calls in between take the lock again.
    window->Lock();
    EXPECT_TRUE(Find<BTextControl>("txtPassword")->TextView()->IsTypingHidden());
    EXPECT_FALSE(Find<BTextControl>("txtUsername")->TextView()->IsTypingHidden());
    // The two server fields lie below the shared-directory row, inside the window.
    const float sharedBottom = Find<BTextControl>("txtShared")->Frame().bottom;
    const BRect server = Find<BTextControl>("txtServer")->Frame();
    const BRect index = Find<BTextControl>("txtIndex")->Frame();
    // Vertical positions grow downward, so a greater top means further down the form.
    EXPECT_GT(server.top, sharedBottom);
    EXPECT_GT(index.top, server.bottom);
    EXPECT_LE(index.bottom, window->Bounds().bottom);
    window->Unlock();
}

TEST_F(PrefsWindowTest, SpeedMenuReadsTheStoresTextUntilAnItemIsPicked) {
    Seed("0");
    OpenWindow();
    // The store's text for code 0 is in lower case while the menu's own item is "Unknown". That
    // difference in case is how the test tells which of the two the field is showing.
    EXPECT_EQ(SpeedLabel(), "unknown");
    PickSpeed("Unknown");
    EXPECT_TRUE(WaitFor([&] { return SpeedLabel() == "Unknown"; }));
    // Spelled just as the menu has it, since the item is looked up by its exact label.
    PickSpeed("28.8 kpbs");
    EXPECT_TRUE(WaitFor([&] { return SpeedLabel() == "28.8 kpbs"; }));
}

TEST_F(PrefsWindowTest, CancelAndTheCloseBoxLeaveStoreAndFileAlone) {
    // Both ways out run the same edits: a changed name, an emptied shared directory and another
    // speed, none of which may reach the store or the file.
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        Seed("7");
        const std::string before = SettingsFile();
        OpenWindow();
        ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>("txtUsername"), "mallory"), B_OK);
        ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>("txtShared"), ""), B_OK);
        PickSpeed("DSL");
        if (closeBox)
            ASSERT_EQ(kits::SimulateClose(window), B_OK);
        else
            Click("cmdCancel");
        ASSERT_TRUE(WindowClosed());
        EXPECT_EQ(SettingsFile(), before);
        EXPECT_STREQ(prefs->GetUser(), "alice");
        EXPECT_STREQ(prefs->GetConnection(), "7");
        EXPECT_STREQ(prefs->GetShareDir(), (root + "/Music").c_str());
        // Seed already counted its own save, so any further notice would mean that leaving the
        // form had saved.
        EXPECT_EQ(log->Count(MSG_REGISTER), registersSeen);
    }
}

// A Save that cannot write the settings file says why and keeps the form
// open; the store keeps what was typed for this run, the file is left as it
// was, and once the way is clear the same form saves and closes.
TEST_F(PrefsWindowTest, ASaveThatCannotWriteTheFileSaysWhyAndKeepsTheFormOpen) {
    // Two ways for the write to fail. In the first, the settings folder's path runs through a
    // plain file, so the folder cannot be made. In the second, the folder is fine but a directory
    // sits under the temporary file's name, and the entry inside it keeps it from being removed as
    // an empty directory. The reason is the system's own error text, expected at the end of the
    // note.
    const struct {
        const char* name;
        // Makes the settings folder unwritable; returns the folder to use.
        std::function<std::string()> block;
        std::function<void()> unblock;
        const char* reason;
    } cases[] = {
        {"a file where the folder goes",
         [&] {
             // The unnamed stream is closed at the end of the statement, so the file is in place
             // before the path is returned.
             std::ofstream(config / "blocked") << "not a folder";
             return config / "blocked/quaver";
         },
         [&] { std::filesystem::remove(config / "blocked"); }, "Not a directory"},
        {"a folder where the temporary file goes",
         [&] {
             std::filesystem::create_directories(config / "Quaver.prefs.tmp/busy");
             return config.Path().string();
         },
         [&] { std::filesystem::remove_all(config / "Quaver.prefs.tmp"); }, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seed("3");
        const std::string before = SettingsFile();
        // Changed only after Seed, whose own save has to succeed. The store was loaded with the
        // old value, so this works only because the folder is looked up again when saving.
        setenv("XDG_CONFIG_HOME", c.block().c_str(), 1);
        OpenWindow();
        ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>("txtUsername"), "bob"), B_OK);
        Click("cmdSave");
        const std::string note = std::string(PrefsWindow::kSaveFailedText) + c.reason;
        // The note appears once the window has handled the click, so it is polled, with the lock
        // taken anew on each try.
        EXPECT_TRUE(WaitFor([&] {
            window->Lock();
            const std::string shown = Find<BStringView>("txtSaveNote")->Text();
            window->Unlock();
            return shown == note;
        }));
        Settle(); // a quit posted by the Save would have been handled by now
        EXPECT_TRUE(windowMessenger.IsValid()) << "the form stays open";
        EXPECT_EQ(SettingsFile(), before);
        // The store and the file now differ on purpose: the store has "bob" while the file still
        // has "alice".
        EXPECT_STREQ(prefs->GetUser(), "bob");

        // The obstacle is removed and the folder put back before the second Save, which goes
        // through the same open form with no retyping.
        c.unblock();
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        Click("cmdSave");
        ASSERT_TRUE(WindowClosed());
        // With a start position of 0, rfind can match only at the beginning, so this tests that
        // the file starts with the new user. Settle has left its marker in the shared-directory
        // field, so this Save changes more than the first line.
        EXPECT_EQ(SettingsFile().rfind("USER=bob\n", 0), 0u);
    }
}

// A Save with a field in error saves nothing and keeps the form open: the
// field's label and entry are marked and the line beside Save says what is
// wrong. Once the field is right the same Save writes the file as always.
TEST_F(PrefsWindowTest, ASaveWithAFieldInErrorMarksItAndSavesNothing) {
    const struct {
        const char* field; // typed into, or nullptr for the speed
        const char* typed;
        const char* marked; // the control marked
        const char* note;
        // Typed into the same field to put it right or, in the speed row, picked from the menu.
        const char* fixed;
    } cases[] = {
        {"txtUsername", "", "txtUsername", "Enter a user name", "bob"},
        {"txtUsername", "new user", "txtUsername", "The user name may not hold spaces", "bob"},
        {"txtUsername", "say\"hi", "txtUsername", "The user name may not hold quotes", "bob"},
        {"txtPort", "abc99999", "txtPort", "The port must be a number from 0 to 65535", "6700"},
        {"txtPort", "70000", "txtPort", "The port must be a number from 0 to 65535", "6700"},
        {"txtEmail", "bob @example.org", "txtEmail", "The e-mail address may not hold spaces",
         "bob@example.org"},
        {nullptr, nullptr, "TOVTranslation", "Choose a connection speed from the list", "DSL"},
    };
    auto highColor = [&](const char* name) {
        window->Lock();
        const rgb_color color = window->FindView(name)->HighColor();
        window->Unlock();
        return color;
    };
    auto note = [&] {
        window->Lock();
        std::string text = Find<BStringView>("txtProblem")->Text();
        window->Unlock();
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // A code no speed of the list has, as a file edited by hand may hold.
        Seed(c.field == nullptr ? "42" : "7");
        // Taken after seeding, so it is what the file must still hold once the refused Save is
        // over.
        const std::string before = SettingsFile();
        OpenWindow();
        if (c.field != nullptr) {
            ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>(c.field), c.typed), B_OK);
        }
        // Typing a bad value is not enough to raise the message; it is the Save that does so.
        EXPECT_EQ(note(), "");
        Click("cmdSave");
        EXPECT_TRUE(WaitFor([&] { return note() == c.note; })) << note();
        EXPECT_EQ(highColor(c.marked), PrefsWindow::kProblemLabelColor);
        // Only the control in error may change colour, so the labels of the other checked controls
        // have to stay black.
        for (const char* other : {"txtUsername", "txtPort", "txtEmail", "TOVTranslation"}) {
            if (std::string(other) != c.marked) {
                EXPECT_EQ(highColor(other), make_color(0, 0, 0)) << other;
            }
        }
        // The entry's background is checked for text fields only; the speed row has no text field
        // to look at.
        if (c.field != nullptr) {
            window->Lock();
            EXPECT_EQ(Find<BTextControl>(c.field)->TextView()->ViewColor(),
                      PrefsWindow::kProblemFieldColor);
            window->Unlock();
        }
        // Gives a quit that the Save might have posted time to take effect, so the checks below do
        // not pass merely because they came early.
        Settle();
        EXPECT_TRUE(windowMessenger.IsValid()) << "the form stays open";
        EXPECT_EQ(SettingsFile(), before);
        EXPECT_EQ(log->Count(MSG_REGISTER), registersSeen);

        // Putting the field right clears the mark and the line at once.
        if (c.field != nullptr) {
            ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>(c.field), c.fixed), B_OK);
        } else {
            PickSpeed(c.fixed);
        }
        EXPECT_TRUE(WaitFor([&] { return note().empty(); })) << note();
        // Read without another wait, so the mark must be gone by the time the line is empty.
        EXPECT_EQ(highColor(c.marked), make_color(0, 0, 0));
        Click("cmdSave");
        ASSERT_TRUE(WindowClosed());
        EXPECT_NE(SettingsFile(), before);
        // One notice for the two Saves: the refused one must not have posted any.
        EXPECT_TRUE(WaitFor([&] { return log->Count(MSG_REGISTER) == registersSeen + 1; }));
        // Moved on before the next round, because Seed waits for a count above this one and would
        // otherwise take this Save's notice for its own.
        registersSeen = log->Count(MSG_REGISTER);
    }
}

// The servers menu names the list's entries; the entry shown is the one a
// Save makes Connect use. Naming the fields' server adds it to the list,
// picking an entry fills the fields, Remove takes the one shown out.
TEST_F(PrefsWindowTest, TheServerListIsEditedInTheFormAndTheOneShownIsUsed) {
    // Seeded once. The steps below build on one another, each opening the form on what the last
    // one saved.
    Seed("7");
    auto pickServer = [&](const char* label) {
        auto* field = Find<BMenuField>("mnuServers");
        window->Lock();
        BMenuItem* item = field->Menu()->FindItem(label);
        window->Unlock();
        ASSERT_NE(item, nullptr) << label;
        ASSERT_EQ(kits::SimulatePick(item), B_OK);
    };
    auto shown = [&] {
        window->Lock();
        std::string label = Find<BMenuField>("mnuServers")->MenuItem()->Label();
        window->Unlock();
        return label;
    };
    auto type = [&](const char* field, const char* text) {
        ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>(field), text), B_OK) << field;
    };
    // Returns the file from the DLPATH line on, the + 1 skipping the line break before it. Were
    // the key missing, npos + 1 would wrap to 0 and the whole file would be returned, failing the
    // comparison with everything visible.
    auto tail = [&] {
        const std::string file = SettingsFile();
        return file.substr(file.find("\nDLPATH=") + 1);
    };
    const std::string downloads = "DLPATH=" + root + "/Downloads\n";

    // A file without a list: nothing to pick, nothing to remove.
    OpenWindow();
    EXPECT_EQ(shown(), PrefsWindow::kNewServerText);
    window->Lock();
    EXPECT_FALSE(Find<BButton>("cmdRemoveServer")->IsEnabled());
    window->Unlock();
    type("txtServerName", "Home");
    type("txtServer", "dir.test:9000");
    Click("cmdSave");
    ASSERT_TRUE(WindowClosed());
    // Naming the server adds a list line made of its kind, address and name. CONNECTTO counts from
    // 1 and points at that line.
    EXPECT_EQ(tail(), downloads + "SERVER=dir.test:9000\nSERVER1=directory dir.test:9000 Home\n"
                                  "CONNECTTO=1\n.");

    OpenWindow();
    EXPECT_EQ(shown(), "Home");
    EXPECT_EQ(TextOf("txtServerName"), "Home");
    pickServer(PrefsWindow::kNewServerText);
    // The emptied name shows that the pick has been handled; typing the new name earlier could be
    // undone by it.
    EXPECT_TRUE(WaitFor([&] { return TextOf("txtServerName").empty(); }));
    type("txtServerName", "Test net");
    type("txtIndex", "127.0.0.1:8888");
    Click("cmdSave");
    ASSERT_TRUE(WindowClosed());
    // With an index address filled in, the new entry is of the index kind and carries that
    // address, while SERVER keeps the directory server. It goes after Home, and CONNECTTO follows
    // it to 2.
    EXPECT_EQ(tail(), downloads + "SERVER=dir.test:9000\nINDEX=127.0.0.1:8888\n"
                                  "SERVER1=directory dir.test:9000 Home\n"
                                  "SERVER2=index 127.0.0.1:8888 Test net\nCONNECTTO=2\n.");
    EXPECT_STREQ(prefs->GetIndex(), "127.0.0.1:8888");

    // Picking Home fills the fields with it, and Save makes it the one used.
    OpenWindow();
    EXPECT_EQ(shown(), "Test net");
    pickServer("Home");
    // The index field is the one that changes visibly here, so it is waited on; the other two are
    // read once the pick is known to be done.
    EXPECT_TRUE(WaitFor([&] { return TextOf("txtIndex").empty(); }));
    EXPECT_EQ(TextOf("txtServer"), "dir.test:9000");
    EXPECT_EQ(TextOf("txtServerName"), "Home");
    Click("cmdSave");
    ASSERT_TRUE(WindowClosed());
    // Choosing another entry leaves the list and its order alone: only CONNECTTO changes, from 2
    // to 1, and the INDEX line goes because Home has no index address.
    EXPECT_EQ(tail(), downloads + "SERVER=dir.test:9000\nSERVER1=directory dir.test:9000 Home\n"
                                  "SERVER2=index 127.0.0.1:8888 Test net\nCONNECTTO=1\n.");
    EXPECT_STREQ(prefs->GetIndex(), "");

    // Remove takes Home out; the fields stay, as a server of no name.
    OpenWindow();
    Click("cmdRemoveServer");
    EXPECT_TRUE(WaitFor([&] { return shown() == PrefsWindow::kNewServerText; }));
    EXPECT_EQ(TextOf("txtServerName"), "");
    Click("cmdSave");
    ASSERT_TRUE(WindowClosed());
    // Test net moves up from SERVER2 to SERVER1. The address left in the fields is still written
    // as SERVER, but having no name it is not added to the list, and CONNECTTO is left out.
    EXPECT_EQ(tail(), downloads + "SERVER=dir.test:9000\nSERVER1=index 127.0.0.1:8888 Test net\n.");
    // -1 stands for no entry chosen.
    EXPECT_EQ(prefs->GetChosenServer(), -1);
}

TEST_F(PrefsWindowTest, DroppedFolderOrLinkToOneBecomesTheDownloadPath) {
    struct Case {
        const char* name;
        std::vector<std::string> dropped;
        // A link keeps its own path and is not replaced by the folder it leads to. Where nothing
        // usable is dropped, the seeded path must remain.
        std::string downloadPath;
    };
    const Case cases[] = {
        {"folder", {root + "/Albums"}, root + "/Albums"},
        {"link to a folder", {root + "/ToMusic"}, root + "/ToMusic"},
        {"plain file", {root + "/song.mp3"}, root + "/Downloads"},
        {"nothing", {}, root + "/Downloads"},
        {"folder first of two", {root + "/Albums", root + "/song.mp3"}, root + "/Albums"},
    };
    Seed("7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round closes without saving, so the new form starts again from the seeded download
        // path.
        OpenWindow();
        ASSERT_EQ(kits::SimulateDrop(window, c.dropped), B_OK);
        // A drop that changes nothing leaves nothing to wait for, so the marker is used to know
        // that it has been handled.
        Settle();
        EXPECT_EQ(TextOf("txtDownloadPath"), c.downloadPath);
        CloseWindow();
    }
}

TEST_F(PrefsWindowTest, BrowseTwiceOpensTwoChoosersAndEitherFillsTheSharedDirectory) {
    Seed("7");
    OpenWindow();
    Click("Browse");
    Click("Browse");
    auto choosers = [&] {
        window->Lock();
        const size_t count = window->CountDirPanels();
        window->Unlock();
        return count;
    };
    ASSERT_TRUE(WaitFor([&] { return choosers() == 2; }));
    window->Lock();
    OpenDirPanel* first = window->DirPanelAt(0);
    OpenDirPanel* second = window->DirPanelAt(1);
    // DirPanel gives the chooser opened last, while DirPanelAt counts from the oldest.
    EXPECT_EQ(window->DirPanel(), second);
    window->Unlock();
    ASSERT_NE(first->Window(), second->Window());
    EXPECT_TRUE(first->IsShowing());
    EXPECT_TRUE(second->IsShowing());

    // Chooses a folder as a user would: shows the directory, selects the row in its list and
    // presses the default button. The path expected in the field is the directory plus the row's
    // name.
    auto openRow = [&](OpenDirPanel* panel, const std::string& directory, const char* row) {
        panel->SetPanelDirectory(directory.c_str());
        ASSERT_EQ(kits::SimulateSelectRow(View<BListView>(*panel, "file list"),
                                          RowOf(panel->Window(), row)),
                  B_OK);
        ASSERT_EQ(kits::SimulateClick(View<BButton>(*panel, "default button")), B_OK);
    };
    // The newer chooser is used first, to show that finishing with it leaves the older one open
    // and working.
    openRow(second, root, "Albums");
    EXPECT_TRUE(WaitFor([&] { return TextOf("txtShared") == root + "/Albums"; }));
    EXPECT_TRUE(WaitFor([&] { return !second->IsShowing(); }));
    EXPECT_TRUE(first->IsShowing());

    openRow(first, root + "/Music", "Live");
    EXPECT_TRUE(WaitFor([&] { return TextOf("txtShared") == root + "/Music/Live"; }));

    // The current-directory button fills the field with the directory shown.
    second->Show();
    // This chooser still shows the root, where "Albums" was selected earlier, so the root itself
    // is the expected path. Unlike the default button, this one leaves the chooser open.
    ASSERT_EQ(kits::SimulateClick(second->CurrentDirButton()), B_OK);
    EXPECT_TRUE(WaitFor([&] { return TextOf("txtShared") == root; }));
    EXPECT_TRUE(second->IsShowing());
}

TEST_F(PrefsWindowTest, NoControlOverlapsAnotherAndTheFolderBoxesAreWide) {
    Seed("7");
    for (const char* title : {"Preferences", "Registration"}) {
        SCOPED_TRACE(title);
        OpenWindow(title);
        window->Lock();
        BView* form = window->FindView("CoveringView");
        ASSERT_NE(form, nullptr);
        const BRect bounds = window->Bounds();
        std::vector<BView*> controls;
        // Takes only the form's direct children. Views nested inside a control lie within its
        // frame and would count as overlaps.
        for (int32 i = 0; i < form->CountChildren(); i++)
            controls.push_back(form->ChildAt(i));
        // Keeps the pairwise check below from passing on a form that is nearly empty.
        EXPECT_GE(controls.size(), 15u);
        for (size_t a = 0; a < controls.size(); a++) {
            const BRect frame = controls[a]->Frame();
            EXPECT_TRUE(bounds.Contains(frame)) << controls[a]->Name();
            // Starting after a compares each pair once and no control with itself; 15 controls
            // make 105 pairs.
            for (size_t b = a + 1; b < controls.size(); b++) {
                EXPECT_FALSE(frame.Intersects(controls[b]->Frame()))
                    << controls[a]->Name() << " and " << controls[b]->Name();
            }
        }
        // Save and Cancel lie below every other control, with the line that
        // says what keeps Save from saving between them, in their row.
        const BRect save = Find<BButton>("cmdSave")->Frame();
        const BRect cancel = Find<BButton>("cmdCancel")->Frame();
        const BRect problem = Find<BStringView>("txtProblem")->Frame();
        EXPECT_GT(problem.left, save.right);
        EXPECT_LT(problem.right, cancel.left);
        EXPECT_GE(problem.top, save.top);
        EXPECT_LE(problem.bottom, save.bottom);
        EXPECT_GE(problem.Width(), 300);
        for (BView* control : controls) {
            // Comparing with a std::string compares the characters; two plain C strings would be
            // compared by address.
            if (control->Name() == std::string("cmdSave") ||
                control->Name() == std::string("cmdCancel") ||
                control->Name() == std::string("txtProblem"))
                continue;
            EXPECT_LT(control->Frame().bottom, Find<BButton>("cmdSave")->Frame().top)
                << control->Name();
        }
        for (const char* name : {"txtShared", "txtDownloadPath"}) {
            auto* field = dynamic_cast<BTextControl*>(window->FindView(name));
            ASSERT_NE(field, nullptr);
            // The divider is where the label ends and the entry begins, so the difference is the
            // width of the entry: a field 420 wide with its divider at 100 leaves 320.
            EXPECT_GE(field->Frame().Width() - field->Divider(), 300) << name;
        }
        window->Unlock();
        CloseWindow();
    }
}

TEST_F(PrefsWindowTest, NotesSayWhenAFolderIsMissingAndWhatAnEmptyPortMeans) {
    Seed("7");
    // Set in the store alone and never saved; the form reads the store, so it still shows up.
    prefs->SetDownloadPath((root + "/NoSuchFolder").c_str());
    OpenWindow();
    auto note = [&](const char* name) {
        window->Lock();
        auto* view = dynamic_cast<BStringView*>(window->FindView(name));
        std::string text = view != nullptr ? view->Text() : "(none)";
        window->Unlock();
        return text;
    };
    EXPECT_EQ(note("txtDownloadPathHint"), "This folder does not exist");
    EXPECT_EQ(note("txtSharedHint"), "");
    EXPECT_EQ(note("txtPortHint"), "Empty or 0: firewalled");

    // Applied one after another to the same open form, so each note has to follow from the current
    // text and not from an earlier one. The hint names the note to watch beside the edited field.
    const struct {
        const char* field;
        std::string text;
        const char* hint;
        const char* note;
    } edits[] = {
        {"txtDownloadPath", root + "/Albums", "txtDownloadPathHint", ""},
        // A link to a folder is a folder; a plain file is not.
        {"txtDownloadPath", root + "/ToMusic", "txtDownloadPathHint", ""},
        {"txtDownloadPath", root + "/song.mp3", "txtDownloadPathHint",
         "This folder does not exist"},
        {"txtDownloadPath", "", "txtDownloadPathHint", "No folder: downloads cannot be stored"},
        {"txtShared", root + "/Gone", "txtSharedHint", "This folder does not exist"},
        // Not sharing anything is allowed.
        {"txtShared", "", "txtSharedHint", ""},
        {"txtPort", "", "txtPortHint", "Firewalled: peers cannot connect to you"},
        {"txtPort", "0", "txtPortHint", "Firewalled: peers cannot connect to you"},
        {"txtPort", "6699", "txtPortHint", "Empty or 0: firewalled"},
    };
    for (const auto& edit : edits) {
        ASSERT_EQ(kits::SimulateTyping(Find<BTextControl>(edit.field), edit.text.c_str()), B_OK);
        EXPECT_TRUE(WaitFor([&] { return note(edit.hint) == edit.note; }))
            << edit.field << " = " << edit.text << ": " << note(edit.hint);
    }
    // A folder dropped on the form clears the note.
    ASSERT_EQ(kits::SimulateDrop(window, {root + "/Albums"}), B_OK);
    // The last edit to the download field left it empty, so its note was still complaining that
    // downloads cannot be stored.
    EXPECT_TRUE(WaitFor([&] { return note("txtDownloadPathHint").empty(); }));
}

TEST_F(PrefsWindowTest, TheChooserOpensAtTheFieldsFolderElseAtHome) {
    Seed("7");
    OpenWindow();
    // Types a path, presses Browse and returns the directory the new chooser shows. Choosers pile
    // up from call to call, so a new one is recognised by the count rising by one and not by a
    // fixed number.
    auto openedAt = [&](const std::string& shared) {
        // EXPECT is used because the ASSERT macros return without a value, which a lambda
        // returning a string does not allow.
        EXPECT_EQ(kits::SimulateTyping(Find<BTextControl>("txtShared"), shared.c_str()), B_OK);
        // The inner lambda is called on the spot, so the count is read under the lock and can
        // still be const.
        const size_t before = [&] {
            window->Lock();
            const size_t count = window->CountDirPanels();
            window->Unlock();
            return count;
        }();
        Click("Browse");
        EXPECT_TRUE(WaitFor([&] {
            window->Lock();
            const bool opened = window->CountDirPanels() == before + 1;
            window->Unlock();
            return opened;
        }));
        window->Lock();
        OpenDirPanel* panel = window->DirPanel();
        window->Unlock();
        entry_ref ref;
        panel->GetPanelDirectory(&ref);
        BPath path;
        BEntry(&ref).GetPath(&path);
        return std::string(path.Path());
    };
    // HOME has to be set for this test, since a std::string cannot be built from null.
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(openedAt(root + "/Music/Live"), root + "/Music/Live");
    // A missing folder, an empty field and a plain file all lead to the home folder.
    EXPECT_EQ(openedAt(root + "/Nowhere"), home);
    EXPECT_EQ(openedAt(""), home);
    EXPECT_EQ(openedAt(root + "/song.mp3"), home);
}

} // namespace
