#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kits/interface/ScrollView.h"
#include "kits/interface/TextView.h"
#include "kits/interface/Window.h"

namespace {

constexpr rgb_color kBlue = {0, 0, 255, 0};
constexpr rgb_color kRed = {255, 0, 0, 0};
constexpr rgb_color kGreen = {0, 255, 0, 0};

BTextView* MakeLog(BRect frame) {
    auto* log = new BTextView(frame, "Log Window", frame, B_FOLLOW_ALL, B_WILL_DRAW);
    log->SetStylable(true);
    log->MakeEditable(false);
    log->SetViewColor(make_color(0, 0, 0, 0));
    log->SetFontAndColor(be_bold_font, B_FONT_ALL, &kBlue);
    return log;
}

// One log line as the main window writes it: colour, text, newline, scroll.
void WriteLine(BWindow* window, BTextView* log, const std::string& text, rgb_color color) {
    window->Lock();
    log->SetStylable(true);
    log->SetFontAndColor(nullptr, 0, &color);
    log->Insert(text.c_str());
    log->Insert("\n");
    log->ScrollToSelection();
    window->Unlock();
}

TEST(TextView, RunsKeepTheirColoursAndTheFontOfTheWholeView) {
    BTextView* log = MakeLog(BRect(0, 20, 485, 285));
    log->Insert("Welcome\n");
    rgb_color red = kRed;
    log->SetFontAndColor(nullptr, 0, &red);
    log->Insert("Connection Failed...\n");
    log->Insert("");
    rgb_color green = kGreen;
    log->SetFontAndColor(nullptr, 0, &green);
    log->Insert("hello\n");

    const std::vector<text_styled_run> runs = log->StyledRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "Welcome\n");
    EXPECT_EQ(runs[0].color, kBlue);
    EXPECT_EQ(runs[1].text, "Connection Failed...\n");
    EXPECT_EQ(runs[1].color, kRed);
    EXPECT_EQ(runs[2].text, "hello\n");
    EXPECT_EQ(runs[2].color, kGreen);
    for (const text_styled_run& run : runs)
        EXPECT_EQ(run.font, *be_bold_font);
    EXPECT_EQ(log->TextLength(), 8 + 21 + 6);

    // Text put into the middle splits the run it lands in.
    log->Insert(3, "XY", 2);
    const std::vector<text_styled_run> split = log->StyledRuns();
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0].text, "WelXYcome\n");
    EXPECT_EQ(split[0].color, kBlue);
    log->SetFontAndColor(0, 3, nullptr, 0, &green);
    const std::vector<text_styled_run> recoloured = log->StyledRuns();
    ASSERT_EQ(recoloured.size(), 4u);
    EXPECT_EQ(recoloured[0].text, "Wel");
    EXPECT_EQ(recoloured[0].color, kGreen);
    EXPECT_EQ(recoloured[1].text, "XYcome\n");
    delete log;
}

TEST(TextView, TwoThreadsWritingLinesUnderTheLockNeverMixTheirRuns) {
    auto* window = new BWindow(BRect(100, 100, 600, 400), "Quaver", B_DOCUMENT_WINDOW_LOOK,
                               B_NORMAL_WINDOW_FEEL, 0);
    BTextView* log = MakeLog(BRect(0, 20, 485, 285));
    window->Lock();
    window->AddChild(
        new BScrollView("scrollTextView", log, B_FOLLOW_ALL, B_FRAME_EVENTS, true, true));
    window->Unlock();
    window->Show();

    constexpr int kLines = 2000;
    auto writer = [&](const char* name, rgb_color color) {
        for (int i = 0; i < kLines; i++)
            WriteLine(window, log, std::string(name) + " line " + std::to_string(i), color);
    };
    std::thread red(writer, "red", kRed);
    std::thread green(writer, "green", kGreen);
    red.join();
    green.join();

    window->Lock();
    int redLines = 0;
    int greenLines = 0;
    for (const text_styled_run& run : log->StyledRuns()) {
        // Every run is whole lines of one writer, in that writer's colour.
        ASSERT_FALSE(run.text.empty());
        ASSERT_EQ(run.text.back(), '\n');
        const char* expected = run.color == kRed ? "red line " : "green line ";
        ASSERT_TRUE(run.color == kRed || run.color == kGreen);
        size_t at = 0;
        while (at < run.text.size()) {
            const size_t end = run.text.find('\n', at);
            ASSERT_EQ(run.text.compare(at, std::strlen(expected), expected), 0) << run.text;
            (run.color == kRed ? redLines : greenLines)++;
            at = end + 1;
        }
    }
    EXPECT_EQ(redLines, kLines);
    EXPECT_EQ(greenLines, kLines);
    window->Quit();
}

} // namespace

namespace {

// Dropping whole lines from the start keeps the styles of the rest and
// tells a renderer to drop as many lines, not to start over.
TEST(TextView, WholeLinesDroppedFromTheStartKeepTheRestAndTheEditCount) {
    BTextView view(BRect(0, 0, 99, 99), "log", BRect(0, 0, 99, 99), B_FOLLOW_ALL, 0);
    view.SetStylable(true);
    const rgb_color red = make_color(255, 0, 0);
    const rgb_color blue = make_color(0, 0, 255);
    view.SetFontAndColor(nullptr, 0, &red);
    view.Insert("one\ntwo\n");
    view.SetFontAndColor(nullptr, 0, &blue);
    view.Insert("three\n");
    const uint32 edits = view.EditCount();

    view.Delete(0, 4);
    EXPECT_STREQ(view.Text(), "two\nthree\n");
    EXPECT_EQ(view.EditCount(), edits);
    EXPECT_EQ(view.TrimmedLines(), 1u);
    EXPECT_EQ(view.TrimmedBytes(), 4u);
    std::vector<text_styled_run> runs = view.StyledRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "two\n");
    EXPECT_EQ(runs[0].color, red);
    EXPECT_EQ(runs[1].text, "three\n");
    EXPECT_EQ(runs[1].color, blue);

    view.Delete(0, 10); // across the colour change
    EXPECT_STREQ(view.Text(), "");
    EXPECT_EQ(view.TrimmedLines(), 3u);
    view.Insert("four\n");
    runs = view.StyledRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].color, blue);

    view.Delete(0, 2); // not a whole line: the renderer starts over
    EXPECT_STREQ(view.Text(), "ur\n");
    EXPECT_GT(view.EditCount(), edits);
}

} // namespace
