#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "kits/app/AppDefs.h"
#include "kits/app/Messenger.h"
#include "kits/interface/TextLog.h"
#include "kits/interface/TextView.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/Screenshot.h"

namespace {

using kits::qt::IsWindowSynced;
using kits::qt::ProcessEventsUntil;

QTextEdit* ShownEdit() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (QTextEdit* edit = top->findChild<QTextEdit*>())
            return edit;
    }
    return nullptr;
}

// A flood of long lines into a log the Qt renderer shows: the shown
// document only grows at its end or loses lines at its start, and no text
// is copied into it twice (it is never copied over again), and it ends as
// the model: cut lines, within the caps, the latest last.
TEST(QtTextLog, AFloodOfLongLinesIsAppendedToTheShownDocumentNeverCopiedAgain) {
    auto* window = new BWindow(BRect(50, 50, 650, 450), "Flood", B_TITLED_WINDOW, 0);
    auto* view = new BTextView(BRect(0, 0, 600, 400), "log", BRect(0, 0, 586, 400),
                               B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view->MakeEditable(false);
    view->SetStylable(true);
    window->AddChild(view);
    const TextLog::Limits limits{5000, 256 << 10, 2048, false};
    TextLog log(view, limits);
    window->Show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return IsWindowSynced(window); }));
    QTextEdit* edit = ShownEdit();
    ASSERT_NE(edit, nullptr);

    std::vector<std::string> elsewhere;
    size_t inserted = 0;
    QObject::connect(
        edit->document(), &QTextDocument::contentsChange,
        [&](int position, int removed, int added) {
            const int end = edit->document()->characterCount() - 1;
            inserted += static_cast<size_t>(added);
            if ((removed == 0 && position + added >= end) || (added == 0 && position == 0))
                return;
            elsewhere.push_back(std::to_string(position) + " -" + std::to_string(removed) + " +" +
                                std::to_string(added));
        });
    constexpr int kLines = 600;
    const rgb_color blue = make_color(0, 0, 255);
    // The window shows each line as it comes.
    for (int i = 0; i < kLines; i++) {
        window->Lock();
        log.AddLine("line " + std::to_string(i) + " " + std::string(65535, 'x'), &blue);
        window->Unlock();
        ASSERT_TRUE(ProcessEventsUntil([&] { return IsWindowSynced(window); }));
    }
    EXPECT_EQ(elsewhere, std::vector<std::string>{}) << "changes amid the shown text";
    // Each line is copied once: what went in is at most what the log took.
    EXPECT_LE(inserted, size_t(kLines) * limits.maxLineBytes);

    window->Lock();
    const std::string model = view->Text();
    window->Unlock();
    EXPECT_LE(model.size(), limits.maxBytes);
    const std::string shown = edit->document()->toPlainText().toStdString();
    EXPECT_EQ(shown, model);
    const std::string last = edit->document()->lastBlock().previous().text().toStdString();
    EXPECT_EQ(last.rfind("line " + std::to_string(kLines - 1) + " xxx", 0), 0u);
    EXPECT_EQ(last.size(), limits.maxLineBytes - 1);
    EXPECT_EQ(last.substr(last.size() - TextLog::CutMark().size()), TextLog::CutMark());

    const BMessenger messenger(window);
    messenger.SendMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !messenger.IsValid(); }));
}

} // namespace
