#include <gtest/gtest.h>

#include "kits/interface/ScrollBar.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/View.h"
#include "kits/interface/Window.h"

namespace {

struct FollowCase {
    const char* name;
    uint32 mode;
    BRect expected; // after the parent grows by 100 x 50 from 400 x 300
};

// The child starts at (100, 50, 199, 99) in a 400 by 300 parent (bounds
// 0..399, 0..299), which then grows by 100 wide and 50 high.
const FollowCase kCases[] = {
    {"none keeps its place", B_FOLLOW_NONE, BRect(100, 50, 199, 99)},
    {"left top keeps its place", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(100, 50, 199, 99)},
    {"right moves with the right edge", B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(200, 50, 299, 99)},
    {"left and right stretch", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(100, 50, 299, 99)},
    {"horizontal centre moves half", B_FOLLOW_H_CENTER | B_FOLLOW_TOP, BRect(150, 50, 249, 99)},
    {"bottom moves with the bottom edge", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM,
     BRect(100, 100, 199, 149)},
    {"top and bottom stretch", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(100, 50, 199, 149)},
    {"vertical centre moves half", B_FOLLOW_LEFT | B_FOLLOW_V_CENTER, BRect(100, 75, 199, 124)},
    {"all sides stretch", B_FOLLOW_ALL, BRect(100, 50, 299, 149)},
    {"right bottom moves", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(200, 100, 299, 149)},
    {"left edge only, as a transfer row", B_FOLLOW_LEFT, BRect(100, 50, 199, 99)},
};

// Counts FrameResized calls.
class ResizeCounter : public BView {
public:
    ResizeCounter(BRect frame, uint32 mode, uint32 flags) : BView(frame, "counter", mode, flags) {}
    void FrameResized(float width, float height) override {
        calls++;
        lastWidth = width;
        lastHeight = height;
    }
    int calls = 0;
    float lastWidth = 0;
    float lastHeight = 0;
};

TEST(FollowRules, ChildrenFollowTheirParentsEdgesByMode) {
    for (const FollowCase& c : kCases) {
        SCOPED_TRACE(c.name);
        BView parent(BRect(0, 0, 399, 299), "parent", B_FOLLOW_NONE, 0);
        auto* child = new BView(BRect(100, 50, 199, 99), "child", c.mode, 0);
        parent.AddChild(child);
        parent.ResizeBy(100, 50);
        EXPECT_EQ(child->Frame(), c.expected);
    }
}

TEST(FollowRules, WindowResizeReachesNestedViewsAndTheirHooks) {
    // The layout of a document window: a covering view, a list in a scroll
    // view 14 pixels short of the right and bottom, a header that follows
    // the width, fields that stay.
    auto* window = new BWindow(BRect(30, 40, 829, 639), "Find", B_DOCUMENT_WINDOW_LOOK,
                               B_NORMAL_WINDOW_FEEL, 0);
    window->Lock();
    const BRect bounds = window->Bounds();
    auto* covering = new BView(bounds, "CoveringView", B_FOLLOW_ALL, B_WILL_DRAW);
    auto* field = new BView(BRect(10, 10, 300, 31), "field", B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
    auto* header = new ResizeCounter(BRect(0, 130, bounds.right, 149), B_FOLLOW_LEFT_RIGHT,
                                     B_WILL_DRAW | B_FRAME_EVENTS);
    auto* list = new ResizeCounter(BRect(0, 150, bounds.right - 14, bounds.bottom - 14),
                                   B_FOLLOW_ALL, B_FRAME_EVENTS);
    auto* scroll = new BScrollView("scroll", list, B_FOLLOW_ALL, 0, true, true);
    covering->AddChild(field);
    covering->AddChild(header);
    covering->AddChild(scroll);
    window->AddChild(covering);
    EXPECT_EQ(scroll->Frame(), BRect(-1, 149, bounds.right + 1, bounds.bottom + 1));
    EXPECT_EQ(list->Frame(), BRect(1, 1, bounds.right - 13, bounds.bottom - 163));

    window->ResizeBy(200, 100);
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 999, 699));
    EXPECT_EQ(covering->Frame(), BRect(0, 0, 999, 699));
    EXPECT_EQ(field->Frame(), BRect(10, 10, 300, 31));
    EXPECT_EQ(header->Frame(), BRect(0, 130, 999, 149));
    EXPECT_EQ(header->calls, 1);
    EXPECT_FLOAT_EQ(header->lastWidth, 999);
    EXPECT_EQ(scroll->Frame(), BRect(-1, 149, 1000, 700));
    EXPECT_EQ(list->Frame(), BRect(1, 1, 986, 536));
    EXPECT_EQ(list->calls, 1);
    BScrollBar* vertical = scroll->ScrollBar(B_VERTICAL);
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->Frame(), BRect(987, 1, 1000, 536));
    EXPECT_EQ(scroll->ScrollBar(B_HORIZONTAL)->Frame(), BRect(1, 537, 986, 550));
    window->Quit();
}

} // namespace
