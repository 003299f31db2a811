#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/StringItem.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

constexpr uint32 kSelectionChanged = 'tSEL';
constexpr uint32 kInvoked = 'tINV';
constexpr uint32 kGet = 'tGET';
constexpr uint32 kWhoIs = 'tWHO';
constexpr uint32 kDone = 'tEND';
constexpr uint32 kCommand = B_COMMAND_KEY;
constexpr uint32 kShift = B_SHIFT_KEY;

// A window with one list of eight rows; it keeps the rows each message
// it got named ("index" fields), in the order they came.
class SelectionWindow : public BWindow {
public:
    explicit SelectionWindow(list_view_type type)
        : BWindow(BRect(0, 0, 399, 299), "Rows", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0) {
        list = new BListView(BRect(0, 0, 399, 299), "rows", type);
        for (int i = 0; i < 8; i++)
            list->AddItem(new BStringItem(("row " + std::to_string(i)).c_str()));
        list->SetSelectionMessage(new BMessage(kSelectionChanged));
        list->SetInvocationMessage(new BMessage(kInvoked));
        AddChild(list);
    }
    ~SelectionWindow() override {
        while (BListItem* item = list->RemoveItem(int32(0)))
            delete item;
    }

    void MessageReceived(BMessage* message) override {
        switch (message->what) {
        case kSelectionChanged:
        case kInvoked:
        case kGet:
        case kWhoIs: {
            std::vector<int32> rows;
            int32 row = 0;
            for (int32 i = 0; message->FindInt32("index", i, &row) == B_OK; i++)
                rows.push_back(row);
            std::lock_guard<std::mutex> hold(mutex);
            received.push_back({message->what, rows});
            break;
        }
        case kDone:
            done++;
            break;
        default:
            BWindow::MessageReceived(message);
        }
    }

    // Waits until every input posted before this call has been handled.
    bool Settle() {
        const int before = done.load();
        PostMessage(kDone);
        return WaitFor([&] { return done.load() > before; });
    }

    std::vector<int32> Selected() {
        Lock();
        std::vector<int32> rows;
        for (int32 i = 0, row; (row = list->CurrentSelection(i)) >= 0; i++)
            rows.push_back(row);
        Unlock();
        return rows;
    }

    struct Received {
        uint32 what;
        std::vector<int32> rows;
    };
    std::vector<Received> Messages(uint32 what) {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<Received> found;
        for (const Received& one : received) {
            if (one.what == what)
                found.push_back(one);
        }
        return found;
    }

    BListView* list;
    std::mutex mutex;
    std::vector<Received> received;
    std::atomic<int> done{0};
};

// One thing the user does to the list.
struct Input {
    enum Kind { kClick, kArrow, kSelectAll } kind;
    int32 value; // the row clicked, or the arrow's rows
    uint32 modifiers = 0;
};

struct SelectionCase {
    const char* name;
    list_view_type type;
    std::vector<Input> inputs;
    std::vector<int32> selected;
};

status_t Apply(BListView* list, const Input& input) {
    switch (input.kind) {
    case Input::kClick:
        return kits::SimulateSelectRow(list, input.value, input.modifiers);
    case Input::kArrow:
        return kits::SimulateMoveSelection(list, input.value, input.modifiers);
    case Input::kSelectAll:
        return kits::SimulateSelectAll(list);
    }
    return B_ERROR;
}

TEST(ListSelection, ClicksWithShiftAndControlArrowsAndSelectAllSelectWhatTheUserMeant) {
    const SelectionCase cases[] = {
        {"a plain click selects one row",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 2}, {Input::kClick, 5}},
         {5}},
        {"shift selects from the row clicked before",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 2}, {Input::kClick, 5, kShift}},
         {2, 3, 4, 5}},
        {"shift upwards selects the same kind of range",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 5}, {Input::kClick, 2, kShift}},
         {2, 3, 4, 5}},
        {"a second shift click moves the end, not the anchor",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 3}, {Input::kClick, 6, kShift}, {Input::kClick, 1, kShift}},
         {1, 2, 3}},
        {"control adds rows and takes them away again",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 1},
          {Input::kClick, 4, kCommand},
          {Input::kClick, 6, kCommand},
          {Input::kClick, 1, kCommand}},
         {4, 6}},
        {"control and shift add a range to the selection",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 0}, {Input::kClick, 4, kCommand}, {Input::kClick, 6, kShift | kCommand}},
         {0, 4, 5, 6}},
        {"shift with nothing clicked before selects the row",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 3, kShift}},
         {3}},
        {"control and the A key select every row",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 3}, {Input::kSelectAll, 0}},
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"a click beside the rows deselects all",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kSelectAll, 0}, {Input::kClick, -1}},
         {}},
        {"shift and the arrows grow the selection from the anchor",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 2}, {Input::kArrow, 1, kShift}, {Input::kArrow, 1, kShift}},
         {2, 3, 4}},
        {"shift and the arrows go back past the anchor",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 4}, {Input::kArrow, 1, kShift}, {Input::kArrow, -3, kShift}},
         {2, 3, 4}},
        {"a plain arrow leaves one row selected",
         B_MULTIPLE_SELECTION_LIST,
         {{Input::kClick, 2}, {Input::kClick, 4, kShift}, {Input::kArrow, 1}},
         {5}},
        {"a single-selection list takes shift as a plain click",
         B_SINGLE_SELECTION_LIST,
         {{Input::kClick, 2}, {Input::kClick, 5, kShift}},
         {5}},
        {"a single-selection list takes control as a plain click",
         B_SINGLE_SELECTION_LIST,
         {{Input::kClick, 2}, {Input::kClick, 5, kCommand}},
         {5}},
        {"a single-selection list ignores select all",
         B_SINGLE_SELECTION_LIST,
         {{Input::kClick, 2}, {Input::kSelectAll, 0}},
         {2}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* window = new SelectionWindow(c.type);
        window->Show();
        BMessenger messenger(window);
        for (const Input& input : c.inputs)
            ASSERT_EQ(Apply(window->list, input), B_OK);
        ASSERT_TRUE(window->Settle());
        EXPECT_EQ(window->Selected(), c.selected);
        // The last selection message names the rows the list shows.
        const auto messages = window->Messages(kSelectionChanged);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().rows, c.selected);
        window->Lock();
        window->Quit();
        ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
    }
}

TEST(ListSelection, ARangeIsOneSelectionChangeAndInvokingActsOnEverySelectedRow) {
    auto* window = new SelectionWindow(B_MULTIPLE_SELECTION_LIST);
    window->Show();
    BMessenger messenger(window);

    ASSERT_EQ(kits::SimulateSelectRow(window->list, 1), B_OK);
    ASSERT_EQ(kits::SimulateSelectRow(window->list, 6, kShift), B_OK);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(window->Messages(kSelectionChanged).size(), 2u);

    // Enter and a double click on a row of the selection invoke it whole.
    ASSERT_EQ(kits::SimulateInvokeSelection(window->list), B_OK);
    ASSERT_EQ(kits::SimulateInvokeRow(window->list, 3), B_OK);
    ASSERT_TRUE(window->Settle());
    const std::vector<int32> all = {1, 2, 3, 4, 5, 6};
    auto invoked = window->Messages(kInvoked);
    ASSERT_EQ(invoked.size(), 2u);
    EXPECT_EQ(invoked[0].rows, all);
    EXPECT_EQ(invoked[1].rows, all);

    // A double click outside the selection acts on its own row.
    ASSERT_EQ(kits::SimulateInvokeRow(window->list, 7), B_OK);
    ASSERT_TRUE(window->Settle());
    invoked = window->Messages(kInvoked);
    ASSERT_EQ(invoked.size(), 3u);
    EXPECT_EQ(invoked[2].rows, std::vector<int32>{7});

    // Enter without a selection does nothing.
    ASSERT_EQ(kits::SimulateSelectRow(window->list, -1), B_OK);
    ASSERT_EQ(kits::SimulateInvokeSelection(window->list), B_OK);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(window->Messages(kInvoked).size(), 3u);

    window->Lock();
    window->Quit();
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST(ListSelection, RemovedRowsStopBeingTheAnchor) {
    auto* window = new SelectionWindow(B_MULTIPLE_SELECTION_LIST);
    window->Show();
    BMessenger messenger(window);
    ASSERT_EQ(kits::SimulateSelectRow(window->list, 2), B_OK);
    ASSERT_TRUE(window->Settle());
    window->Lock();
    delete window->list->RemoveItem(int32(2));
    window->Unlock();
    // Row 5 was row 6; with the anchor gone, shift selects the row alone.
    ASSERT_EQ(kits::SimulateSelectRow(window->list, 5, kShift), B_OK);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(window->Selected(), std::vector<int32>{5});
    window->Lock();
    window->Quit();
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST(ListContextMenu, ARightClickSelectsOpensTheMenuAndTheChosenItemPostsItsMessage) {
    auto* window = new SelectionWindow(B_MULTIPLE_SELECTION_LIST);
    auto* menu = new BPopUpMenu("rows", false, false);
    auto* get = new BMenuItem("Get", new BMessage(kGet));
    auto* whoIs = new BMenuItem("Who Is", new BMessage(kWhoIs));
    menu->AddItem(get);
    menu->AddItem(whoIs);
    std::vector<int32> prepared;
    window->list->SetContextMenu(menu, [&](BPopUpMenu* shown, int32 index) {
        prepared.push_back(index);
        // Who Is asks about one user: only with one row selected.
        shown->FindItem(kWhoIs)->SetEnabled(window->list->CurrentSelection(1) < 0);
    });
    window->Show();
    BMessenger messenger(window);
    auto requests = [&] {
        window->Lock();
        const uint32 count = window->list->ContextMenuRequests();
        window->Unlock();
        return count;
    };

    // On a row of the selection: the selection stays, the menu opens.
    ASSERT_EQ(kits::SimulateSelectRow(window->list, 1), B_OK);
    ASSERT_EQ(kits::SimulateSelectRow(window->list, 3, kShift), B_OK);
    ASSERT_EQ(kits::SimulateContextClick(window->list, 2), B_OK);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(window->Selected(), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(requests(), 1u);
    window->Lock();
    EXPECT_FALSE(whoIs->IsEnabled());
    window->Unlock();
    ASSERT_EQ(kits::SimulatePick(get), B_OK);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(window->Messages(kGet).size(), 1u);
    EXPECT_EQ(window->Selected(), (std::vector<int32>{1, 2, 3}));

    // Beside the selection: the row clicked becomes the selection.
    ASSERT_EQ(kits::SimulateContextClick(window->list, 6), B_OK);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(window->Selected(), std::vector<int32>{6});
    EXPECT_EQ(requests(), 2u);
    window->Lock();
    EXPECT_TRUE(whoIs->IsEnabled());
    window->Unlock();
    ASSERT_EQ(kits::SimulatePick(whoIs), B_OK);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(window->Messages(kWhoIs).size(), 1u);

    // Beside the rows: nothing to act on, no menu.
    ASSERT_EQ(kits::SimulateContextClick(window->list, -1), B_OK);
    ASSERT_TRUE(window->Settle());
    EXPECT_TRUE(window->Selected().empty());
    EXPECT_EQ(requests(), 2u);
    EXPECT_EQ(prepared, (std::vector<int32>{2, 6}));

    window->Lock();
    window->Quit();
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

} // namespace
