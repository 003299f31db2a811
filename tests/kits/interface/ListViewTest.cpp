#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/ListItem.h"
#include "kits/interface/ListView.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"
#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

constexpr rgb_color kSelected = {255, 240, 240, 255};
constexpr rgb_color kText = {0, 0, 20, 255};

// A row in the style of a result list: its background, then two texts on a
// baseline 2 pixels above the bottom. Counts its DrawItem calls.
class RowItem : public BListItem {
public:
    explicit RowItem(int index) : index_(index) {}

    void DrawItem(BView* owner, BRect frame, bool) override {
        draws++;
        const rgb_color background = IsSelected() ? kSelected : owner->ViewColor();
        owner->SetHighColor(background);
        owner->SetLowColor(background);
        owner->FillRect(frame);
        owner->SetHighColor(kText);
        owner->MovePenTo(frame.left + 4, frame.bottom - 2);
        owner->DrawString(("row " + std::to_string(index_)).c_str());
        owner->MovePenTo(frame.left + 450, frame.bottom - 2);
        owner->DrawString("128");
    }

    int draws = 0;

private:
    int index_;
};

class ListWindow : public BWindow {
public:
    ListWindow()
        : BWindow(BRect(0, 0, 599, 199), "List", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == 'tSEL')
            selections++;
        else if (message->what == 'tINV')
            invocations++;
        else
            BWindow::MessageReceived(message);
    }
    std::atomic<int> selections{0};
    std::atomic<int> invocations{0};
};

class SelectionList : public BListView {
public:
    SelectionList(BRect frame) : BListView(frame, "Found") {}
    void SelectionChanged() override {
        changedOn = find_thread(nullptr);
        changes++;
    }
    std::atomic<thread_id> changedOn{-1};
    std::atomic<int> changes{0};
};

TEST(ListView, DrawsOnlyTheRowsInView) {
    BListView list(BRect(0, 0, 599, 159), "list");
    std::vector<RowItem*> items;
    for (int i = 0; i < 100000; i++) {
        items.push_back(new RowItem(i));
        list.AddItem(items.back());
    }
    ASSERT_FLOAT_EQ(items[0]->Height(), 16);
    EXPECT_EQ(list.ItemFrame(1), BRect(0, 16, 599, 31));

    kits::RecordDraw(&list);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(items[static_cast<size_t>(i)]->draws, 1) << i;
    int drawn = 0;
    for (RowItem* item : items)
        drawn += item->draws;
    EXPECT_EQ(drawn, 10);

    // Scrolled far down, the rows in view are the ones drawn.
    list.ScrollTo(0, 16 * 70000 + 8);
    kits::RecordDraw(&list);
    EXPECT_EQ(items[70000]->draws, 1);
    EXPECT_EQ(items[70010]->draws, 1);
    EXPECT_EQ(items[70011]->draws, 0);
    EXPECT_EQ(items[69999]->draws, 0);

    for (RowItem* item : items)
        delete item;
}

TEST(ListView, RecordedRowIsWhatItsDrawItemDrew) {
    BListView list(BRect(0, 0, 799, 159), "list");
    list.SetViewColor(make_color(255, 255, 255));
    RowItem first(0);
    RowItem second(1);
    list.AddItem(&first);
    list.AddItem(&second);
    list.Select(1);

    const std::vector<kits::DrawOp> ops = kits::RecordListRows(&list, 1, 1);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].kind, kits::DrawOp::FillRect);
    EXPECT_EQ(ops[0].rect, BRect(0, 16, 799, 31));
    EXPECT_EQ(ops[0].color, kSelected);
    EXPECT_EQ(ops[1].kind, kits::DrawOp::DrawString);
    EXPECT_EQ(ops[1].text, "row 1");
    EXPECT_EQ(ops[1].from, BPoint(4, 29));
    EXPECT_EQ(ops[1].color, kText);
    EXPECT_EQ(ops[2].text, "128");
    EXPECT_EQ(ops[2].from, BPoint(450, 29));

    // Unselected, the row takes the list's view colour.
    const std::vector<kits::DrawOp> plain = kits::RecordListRows(&list, 0, 1);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain[0].color, make_color(255, 255, 255));
    // The list's own colours are back after each row.
    EXPECT_EQ(list.HighColor(), make_color(0, 0, 0));
    list.MakeEmpty();
}

TEST(ListView, ClicksSelectOnTheWindowThreadAndDoubleClicksInvoke) {
    auto* window = new ListWindow();
    auto* list = new SelectionList(BRect(0, 0, 599, 199));
    list->SetSelectionMessage(new BMessage('tSEL'));
    list->SetInvocationMessage(new BMessage('tINV'));
    std::vector<RowItem> rows;
    rows.reserve(5);
    for (int i = 0; i < 5; i++)
        rows.emplace_back(i);
    for (RowItem& row : rows)
        list->AddItem(&row);
    window->AddChild(list);
    window->Show();
    BMessenger messenger(window);

    ASSERT_EQ(kits::SimulateSelectRow(list, 3), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->selections.load() == 1; }));
    EXPECT_EQ(list->changedOn.load(), window->Thread());
    window->Lock();
    EXPECT_EQ(list->CurrentSelection(), 3);
    EXPECT_EQ(list->CurrentSelection(1), -1);
    EXPECT_TRUE(rows[3].IsSelected());
    window->Unlock();

    ASSERT_EQ(kits::SimulateInvokeRow(list, 1), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->invocations.load() == 1; }));
    window->Lock();
    EXPECT_EQ(list->CurrentSelection(), 1);
    EXPECT_FALSE(rows[3].IsSelected());
    // Removing the selected row leaves no selection; the items survive.
    EXPECT_TRUE(list->RemoveItems(0, 2));
    EXPECT_EQ(list->CurrentSelection(), -1);
    EXPECT_EQ(list->CountItems(), 3);
    EXPECT_EQ(list->ItemAt(0), &rows[2]);
    EXPECT_EQ(list->ItemFrame(0).top, 0);
    list->MakeEmpty();
    window->Quit();
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST(ListView, SortingKeepsTheSelectionAndTheRowFrames) {
    BListView list(BRect(0, 0, 599, 159), "list");
    std::vector<RowItem> rows;
    rows.reserve(4);
    for (int i = 0; i < 4; i++)
        rows.emplace_back(i);
    for (RowItem& row : rows)
        list.AddItem(&row);
    rows[2].SetHeight(30);
    list.Select(1);
    // Reversed: row 3 first, row 0 last.
    list.SortItems([&](const BListItem* a, const BListItem* b) { return a > b; });
    EXPECT_EQ(list.ItemAt(0), &rows[3]);
    EXPECT_EQ(list.ItemAt(3), &rows[0]);
    EXPECT_EQ(list.CurrentSelection(), 2);
    EXPECT_EQ(list.ItemFrame(1).top, 16);
    EXPECT_EQ(list.ItemFrame(2).top, 16 + 30);
    list.MakeEmpty();
}

// Says when it is destroyed.
class CountedItem : public BListItem {
public:
    explicit CountedItem(int& gone) : gone_(gone) {}
    ~CountedItem() override { gone_++; }
    void DrawItem(BView*, BRect, bool) override {}

private:
    int& gone_;
};

TEST(ListView, DeletingRemovesAndDestroysWhileRemovingHandsTheItemBack) {
    BListView list(BRect(0, 0, 599, 159), "list");
    int gone = 0;
    for (int i = 0; i < 4; i++)
        list.AddItem(new CountedItem(gone));
    const BListItem* second = list.ItemAt(1);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(list.ItemAt(0), second);
    EXPECT_FALSE(list.DeleteItem(7));
    BListItem* kept = list.RemoveItem(int32(0));
    EXPECT_EQ(gone, 1) << "a removed item is the caller's";
    list.DeleteAllItems();
    EXPECT_EQ(gone, 3);
    EXPECT_EQ(list.CountItems(), 0);
    delete kept;
    EXPECT_EQ(gone, 4);
}

TEST(Font, TruncateStringKeepsWholeCharactersAndFitsTheRoom) {
    const BFont font;
    const struct {
        const char* text;
        uint32 mode;
        float width;
        const char* shown;
    } cases[] = {
        {"Connection", B_TRUNCATE_END, 200, "Connection"},
        {"Connection", B_TRUNCATE_END, 40, "Conn\u2026"},
        {"Connection", B_TRUNCATE_BEGINNING, 40, "\u2026ction"},
        {"Connection", B_TRUNCATE_MIDDLE, 40, "Co\u2026on"},
        {"\u00c5sa \u00c5berg", B_TRUNCATE_END, 40, "\u00c5sa \u00c5\u2026"},
        {"Connection", B_TRUNCATE_END, 5, ""},
        {"", B_TRUNCATE_END, 0, ""},
    };
    for (const auto& c : cases) {
        BString text(c.text);
        font.TruncateString(&text, c.mode, c.width);
        EXPECT_STREQ(text.String(), c.shown) << c.text << " in " << c.width;
        EXPECT_LE(font.StringWidth(text.String()), c.width) << c.text;
    }
}

// Records the presses it is given, on the thread they arrive on.
class PressView : public BView {
public:
    PressView() : BView(BRect(10, 10, 209, 59), "press", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void MouseDown(BPoint where) override {
        pressedOn = find_thread(nullptr);
        x = where.x;
        y = where.y;
        presses++;
    }
    std::atomic<thread_id> pressedOn{-1};
    std::atomic<float> x{0};
    std::atomic<float> y{0};
    std::atomic<int> presses{0};
};

TEST(View, APressReachesMouseDownOnTheWindowThread) {
    auto* window = new ListWindow();
    auto* view = new PressView;
    window->AddChild(view);
    window->Show();
    BMessenger messenger(window);
    ASSERT_EQ(kits::SimulateMouseDown(view, BPoint(120, 7)), B_OK);
    ASSERT_TRUE(WaitFor([&] { return view->presses.load() == 1; }));
    EXPECT_EQ(view->pressedOn.load(), window->Thread());
    EXPECT_EQ(view->x.load(), 120);
    EXPECT_EQ(view->y.load(), 7);
    window->Lock();
    window->Quit();
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

} // namespace
