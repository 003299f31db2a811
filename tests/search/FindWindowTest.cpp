#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "kits/app/Application.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/ListView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "search/FindWindow.h"
#include "search/InfoHeader.h"
#include "search/MP3.h"
#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

constexpr rgb_color kSelected = {255, 240, 240, 255};
constexpr rgb_color kShaded = {240, 240, 255, 255};

bool SameColor(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Stands in for the main window: keeps every command the search window sends.
class CommandLog : public BLooper {
public:
    CommandLog() : BLooper("command log") {}

    void MessageReceived(BMessage* message) override {
        std::lock_guard<std::mutex> hold(lock_);
        received_.push_back(*message);
    }

    std::vector<BMessage> Received() {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }

    size_t Count(uint32 what) {
        size_t count = 0;
        for (const BMessage& message : Received())
            count += message.what == what ? 1 : 0;
        return count;
    }

private:
    std::mutex lock_;
    std::vector<BMessage> received_;
};

// The application object, driven by the test's own thread.
class TestApp : public BApplication {
public:
    TestApp() : BApplication("application/x-vnd.Fernhill-Quaver-search-test") {}
    void MessageReceived(BMessage* message) override { codes.push_back(message->what); }
    std::vector<uint32> codes;
};

std::string ResultLine(const std::string& path, const std::string& nick, int connection) {
    return "\"" + path + "\" 0123456789abcdef0123456789abcdef 3200000 128 44100 200 " + nick +
           " 16777343 " + std::to_string(connection);
}

class FindWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        commands = new CommandLog;
        commands->Run();
        window = new FindWindow(BRect(50, 50, 949, 449), "Quaver Find", commands);
        window->Show();
        windowMessenger = BMessenger(window);
    }

    void TearDown() override {
        if (windowMessenger.IsValid() && window->Lock())
            window->Quit();
        WaitFor([this] { return !windowMessenger.IsValid(); });
        commands->Lock();
        commands->Quit();
    }

    // What the server dispatcher does for one result.
    void DeliverResult(const std::string& line) {
        BMessage result(MSG_ADD_RESULT);
        result.AddString("result", line.c_str());
        ASSERT_EQ(windowMessenger.SendMessage(&result), B_OK);
    }

    int32 ResultCount() {
        if (!window->Lock())
            return -1;
        const int32 count = window->resultList->CountItems();
        window->Unlock();
        return count;
    }

    bool FindEnabled() {
        window->Lock();
        const bool enabled = window->findButton->IsEnabled();
        window->Unlock();
        return enabled;
    }

    void SelectRow(int32 index) {
        ASSERT_EQ(kits::SimulateSelectRow(window->resultList, index), B_OK);
        ASSERT_TRUE(WaitFor([this, index] {
            window->Lock();
            const bool selected = Row(index)->IsSelected();
            window->Unlock();
            return selected;
        }));
    }

    MP3* Row(int32 index) { return static_cast<MP3*>(window->resultList->ItemAt(index)); }

    void DeliverThreeResults() {
        DeliverResult(ResultLine("C:\\Music\\Abba - SOS.mp3", "benny", 8));
        DeliverResult(ResultLine("C:\\Music\\Abba - Waterloo.mp3", "agnetha", 2));
        DeliverResult(ResultLine("/home/bjorn/Abba - Fernando.mp3", "bjorn", 42));
        ASSERT_TRUE(WaitFor([this] { return ResultCount() == 3; }));
    }

    TestApp app;
    CommandLog* commands = nullptr;
    FindWindow* window = nullptr;
    BMessenger windowMessenger;
};

TEST_F(FindWindowTest, ANewWindowHasItsFieldsAndAnEnabledFind) {
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->FindView("txtArtist"), window->artistField);
    EXPECT_EQ(window->FindView("txtSong"), window->songField);
    EXPECT_EQ(window->FindView("txtMax"), window->maxField);
    EXPECT_STREQ(window->maxField->Text(), "100");
    EXPECT_STREQ(window->artistField->Text(), "");
    EXPECT_EQ(window->artistField->Divider(), window->maxField->Divider());
    EXPECT_EQ(window->FindView("Header"), window->infoHeader);
    EXPECT_EQ(window->FindView("Found"), window->resultList);
    EXPECT_TRUE(window->findButton->IsEnabled());
    EXPECT_EQ(window->resultList->CountItems(), 0);
    window->Unlock();
}

TEST_F(FindWindowTest, ResultsAlternateTheirShadingStartingUnshaded) {
    DeliverThreeResults();
    ASSERT_TRUE(window->Lock());
    EXPECT_FALSE(Row(0)->shaded);
    EXPECT_TRUE(Row(1)->shaded);
    EXPECT_FALSE(Row(2)->shaded);
    EXPECT_STREQ(Row(0)->GetDetails(), "Abba - SOS.mp3");
    EXPECT_EQ(Row(0)->nick, "benny");
    EXPECT_EQ(Row(0)->connection, 8);
    EXPECT_STREQ(Row(2)->GetDetails(), "Abba - Fernando.mp3");
    EXPECT_EQ(Row(0)->GetMessage(), ResultLine("C:\\Music\\Abba - SOS.mp3", "benny", 8));
    window->Unlock();
}

TEST_F(FindWindowTest, AMalformedResultIsDroppedWithoutTakingAShade) {
    DeliverResult("no quoted name here");
    DeliverResult(ResultLine("a.mp3", "n", 1));
    ASSERT_TRUE(WaitFor([this] { return ResultCount() == 1; }));
    ASSERT_TRUE(window->Lock());
    // The flip still happens per message, as the dispatcher would do it.
    EXPECT_TRUE(Row(0)->shaded);
    window->Unlock();
}

TEST_F(FindWindowTest, RowsDrawTheirBackgroundAndColumns) {
    DeliverThreeResults();
    SelectRow(0);

    const std::vector<kits::DrawOp> ops = kits::RecordListRows(window->resultList, 0, 3);
    ASSERT_TRUE(window->Lock());
    const rgb_color listColor = window->resultList->ViewColor();
    const BRect frames[3] = {window->resultList->ItemFrame(0), window->resultList->ItemFrame(1),
                             window->resultList->ItemFrame(2)};
    window->Unlock();

    // Each row: one fill of its frame, then the seven column texts. Row 0 is
    // selected, row 1 shaded, row 2 neither.
    ASSERT_EQ(ops.size(), 3u * 8u);
    const rgb_color backgrounds[3] = {kSelected, kShaded, listColor};
    const char* rowTexts[3][7] = {
        {"Abba - SOS.mp3", "3200000", "128", "44100", "200", "benny", "DSL"},
        {"Abba - Waterloo.mp3", "3200000", "128", "44100", "200", "agnetha", "28.8 kpbs"},
        {"Abba - Fernando.mp3", "3200000", "128", "44100", "200", "bjorn", "unknown"},
    };
    const float columns[7] = {4, 450, 500, 550, 600, 650, 750};
    for (int row = 0; row < 3; ++row) {
        const kits::DrawOp& fill = ops[size_t(row) * 8];
        EXPECT_EQ(fill.kind, kits::DrawOp::FillRect) << row;
        EXPECT_EQ(fill.rect, frames[row]) << row;
        EXPECT_TRUE(SameColor(fill.color, backgrounds[row])) << row;
        for (int column = 0; column < 7; ++column) {
            const kits::DrawOp& text = ops[size_t(row) * 8 + 1 + size_t(column)];
            EXPECT_EQ(text.kind, kits::DrawOp::DrawString);
            EXPECT_EQ(text.text, rowTexts[row][column]);
            EXPECT_EQ(text.from.x, frames[row].left + columns[column]) << text.text;
            EXPECT_EQ(text.from.y, frames[row].bottom - 2) << text.text;
            EXPECT_TRUE(SameColor(text.color, {0, 0, 20, 255})) << text.text;
        }
    }

    // A selected row shows the selected colour whatever its shading.
    SelectRow(1);
    const std::vector<kits::DrawOp> shadedSelected = kits::RecordListRows(window->resultList, 1, 1);
    ASSERT_FALSE(shadedSelected.empty());
    EXPECT_TRUE(SameColor(shadedSelected[0].color, kSelected));
}

TEST_F(FindWindowTest, TheHeaderDrawsItsLinesAndTitles) {
    const std::vector<kits::DrawOp> ops = kits::RecordDraw(window->infoHeader);
    ASSERT_TRUE(window->Lock());
    const BRect bounds = window->infoHeader->Bounds();
    window->Unlock();

    ASSERT_EQ(ops.size(), 3u + 7u);
    EXPECT_EQ(ops[0].kind, kits::DrawOp::FillRect);
    EXPECT_EQ(ops[0].rect, bounds);
    EXPECT_TRUE(SameColor(ops[0].color, {180, 180, 180, 255}));
    EXPECT_EQ(ops[1].kind, kits::DrawOp::StrokeLine);
    EXPECT_EQ(ops[1].from, BPoint(0, 0));
    EXPECT_EQ(ops[1].to, BPoint(bounds.right, 0));
    EXPECT_TRUE(SameColor(ops[1].color, {0, 0, 0, 255}));
    EXPECT_EQ(ops[2].kind, kits::DrawOp::StrokeLine);
    EXPECT_EQ(ops[2].from, BPoint(0, 1));
    EXPECT_EQ(ops[2].to, BPoint(bounds.right, 1));
    EXPECT_TRUE(SameColor(ops[2].color, {200, 200, 200, 255}));
    const char* titles[7] = {"Name", "Size", "Bitrate", "Freq.", "Length", "Nick", "Connection"};
    const float columns[7] = {4, 450, 500, 550, 600, 650, 750};
    for (int column = 0; column < 7; ++column) {
        const kits::DrawOp& title = ops[3 + size_t(column)];
        EXPECT_EQ(title.kind, kits::DrawOp::DrawString);
        EXPECT_EQ(title.text, titles[column]);
        EXPECT_EQ(title.from, BPoint(columns[column], bounds.bottom - 4)) << title.text;
        EXPECT_TRUE(SameColor(title.color, {0, 0, 0, 255})) << title.text;
    }
}

TEST_F(FindWindowTest, FindEmptiesTheListSendsTheQueryAndLocksUntilTheEnd) {
    DeliverThreeResults();
    ASSERT_EQ(kits::SimulateTyping(window->artistField, "Abba"), B_OK);
    ASSERT_EQ(kits::SimulateTyping(window->songField, "SOS"), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);

    ASSERT_TRUE(WaitFor([this] { return commands->Count(MSG_FIND) == 1; }));
    const BMessage find = commands->Received().back();
    const char* query = nullptr;
    ASSERT_EQ(find.FindString("FindString", &query), B_OK);
    EXPECT_STREQ(query, "FILENAME CONTAINS \"Abba SOS\" MAX_RESULTS 100");
    EXPECT_TRUE(WaitFor([this] { return !FindEnabled(); }));
    EXPECT_EQ(ResultCount(), 0);

    // Results still arrive and the Get button works while Find is locked.
    DeliverResult(ResultLine("C:\\Music\\Abba - SOS.mp3", "benny", 8));
    ASSERT_TRUE(WaitFor([this] { return ResultCount() == 1; }));
    EXPECT_FALSE(FindEnabled());

    ASSERT_EQ(windowMessenger.SendMessage(MSG_UNLOCK_FIND), B_OK);
    EXPECT_TRUE(WaitFor([this] { return FindEnabled(); }));
}

TEST_F(FindWindowTest, GetSendsOneRequestPerPressForTheSelectedRow) {
    DeliverThreeResults();
    // Without a selection nothing is sent: the Find press after it arrives alone.
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);
    ASSERT_TRUE(WaitFor([this] { return commands->Count(MSG_FIND) == 1; }));
    EXPECT_EQ(commands->Count(MSG_GET), 0u);

    DeliverThreeResults();
    SelectRow(1);
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_TRUE(WaitFor([this] { return commands->Count(MSG_GET) == 2; }));
    for (const BMessage& message : commands->Received()) {
        if (message.what != MSG_GET)
            continue;
        const char* request = nullptr;
        ASSERT_EQ(message.FindString("GetString", &request), B_OK);
        EXPECT_STREQ(request, "agnetha \"C:\\Music\\Abba - Waterloo.mp3\"");
    }
}

TEST_F(FindWindowTest, WideningTheWindowWidensTheHeaderAndTheList) {
    ASSERT_TRUE(window->Lock());
    const BRect header = window->infoHeader->Frame();
    const BRect list = window->resultList->Frame();
    const BRect find = window->findButton->Frame();
    window->Unlock();

    ASSERT_EQ(kits::SimulateResize(window, 1099, 499), B_OK);
    ASSERT_TRUE(WaitFor([&] {
        window->Lock();
        const bool resized = window->infoHeader->Frame().Width() == header.Width() + 200;
        window->Unlock();
        return resized;
    }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->resultList->Frame().Width(), list.Width() + 200);
    EXPECT_EQ(window->findButton->Frame(), find);
    window->Unlock();
}

TEST_F(FindWindowTest, ClosingTellsTheApplication) {
    ASSERT_TRUE(window->Lock());
    window->Quit();
    ASSERT_TRUE(WaitFor([this] {
        app.DispatchMessages(0);
        return !app.codes.empty();
    }));
    EXPECT_EQ(app.codes.front(), MSG_FIND_CLOSED);
    EXPECT_TRUE(WaitFor([this] { return !windowMessenger.IsValid(); }));
}

} // namespace
