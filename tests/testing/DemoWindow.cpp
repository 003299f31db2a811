#include "testing/DemoWindow.h"

#include <string>
#include <vector>

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListItem.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/StatusBar.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"

namespace {

struct Column {
    float x;
    const char* title;
};
constexpr Column kColumns[] = {{4, "Name"},    {450, "Size"},   {500, "Bitrate"},
                               {550, "Freq."}, {600, "Length"}, {650, "Nick"}};

// Column titles over the list.
class HeaderView : public BView {
public:
    explicit HeaderView(BRect frame)
        : BView(frame, "Header", B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW | B_FRAME_EVENTS) {}

    void Draw(BRect update) override {
        SetHighColor(180, 180, 180);
        SetLowColor(180, 180, 180);
        FillRect(update, B_SOLID_HIGH);
        SetHighColor(0, 0, 0);
        StrokeLine(BPoint(0, 0), BPoint(update.right, 0));
        SetHighColor(200, 200, 200);
        StrokeLine(BPoint(0, 1), BPoint(update.right, 1));
        SetHighColor(0, 0, 0);
        for (const Column& column : kColumns) {
            MovePenTo(column.x, update.bottom - 4);
            DrawString(column.title);
        }
    }
};

// One result row.
class ResultItem : public BListItem {
public:
    ResultItem(int index, bool shaded) : index_(index), shaded_(shaded) {}

    void DrawItem(BView* owner, BRect frame, bool) override {
        rgb_color background = owner->ViewColor();
        if (IsSelected())
            background = make_color(255, 240, 240);
        else if (shaded_)
            background = make_color(240, 240, 255);
        owner->SetHighColor(background);
        owner->SetLowColor(background);
        owner->FillRect(frame, B_SOLID_HIGH);
        owner->SetHighColor(0, 0, 20);
        const std::string texts[] = {"Artist - Song number " + std::to_string(index_) + ".mp3",
                                     std::to_string(3000000 + index_ * 4711),
                                     "128",
                                     "44100",
                                     std::to_string(180 + index_) + "s",
                                     "peer" + std::to_string(index_ % 7)};
        for (size_t i = 0; i < std::size(kColumns); i++) {
            owner->MovePenTo(frame.left + kColumns[i].x, frame.bottom - 2);
            owner->DrawString(texts[i].c_str());
        }
    }

private:
    int index_;
    bool shaded_;
};

BMenuItem* SpeedItem(const char* label, const char* code) {
    auto* message = new BMessage(DemoWindow::kSpeed);
    message->AddString("CONNECTION", code);
    return new BMenuItem(label, message);
}

} // namespace

DemoWindow::DemoWindow()
    : BWindow(BRect(100, 100, 899, 699), "Quaver Demo", B_DOCUMENT_WINDOW_LOOK,
              B_NORMAL_WINDOW_FEEL, 0) {
    Lock();
    const BRect bounds = Bounds();
    auto* bar = new BMenuBar(BRect(0, 0, bounds.right, 19), "Quaver Menu");
    auto* server = new BMenu("Server");
    connectItem = new BMenuItem("Connect", new BMessage(kConnect), 'S');
    server->AddItem(new BMenuItem("Register", new BMessage('dReg'), 'R'));
    server->AddItem(connectItem);
    server->AddItem(new BMenuItem("Disconnect", new BMessage('dDis'), 'D'));
    server->AddSeparatorItem();
    server->AddItem(new BMenuItem("Preferences", new BMessage('dPrf'), 'P'));
    bar->AddItem(server);
    auto* mp3s = new BMenu("MP3's");
    mp3s->AddItem(new BMenuItem("Find", new BMessage('dSFd'), 'R'));
    bar->AddItem(mp3s);
    AddChild(bar);

    auto* covering = new BBox(BRect(0, 20, bounds.right, bounds.bottom), "CoveringView",
                              B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE, B_NO_BORDER);
    AddChild(covering);

    const float divider = be_plain_font->StringWidth("Password: ");
    artist = new BTextControl(BRect(10, 10, 300, 18), "txtArtist", "Artist: ", "", nullptr);
    artist->SetDivider(divider);
    covering->AddChild(artist);
    auto* song =
        new BTextControl(BRect(10, 40, 300, 58), "txtSong", "Song: ", "Yesterday", nullptr);
    song->SetDivider(divider);
    covering->AddChild(song);
    password =
        new BTextControl(BRect(10, 70, 300, 88), "txtPassword", "Password: ", "secret", nullptr);
    password->SetDivider(divider);
    password->TextView()->HideTyping(true);
    covering->AddChild(password);

    auto* speedMenu = new BPopUpMenu("unknown");
    speedMenu->AddItem(SpeedItem("Unknown", "0"));
    speedMenu->AddItem(SpeedItem("56.7 kbps", "4"));
    speedMenu->AddItem(SpeedItem("Cable", "7"));
    dslItem = SpeedItem("DSL", "8");
    speedMenu->AddItem(dslItem);
    speedMenu->AddItem(SpeedItem("T3 or greater", "10"));
    speed =
        new BMenuField(BRect(330, 10, 620, 35), "TOVTranslation", "Connction Speed:  ", speedMenu);
    speed->SetDivider(be_plain_font->StringWidth("Connction Speed:  "));
    covering->AddChild(speed);

    progress = new BStatusBar(BRect(330, 45, 780, 84), "Download Completion",
                              "Artist - Song number 3.mp3");
    progress->SetMaxValue(1000);
    covering->AddChild(progress);

    find = new BButton(BRect(10, 100, 100, 118), "cmdFind", "Find", new BMessage(kFind));
    covering->AddChild(find);
    get = new BButton(BRect(210, 100, 300, 118), "cmdGet", "Get", new BMessage(kGet));
    covering->AddChild(get);

    covering->AddChild(new HeaderView(BRect(0, 130, bounds.right, 149)));
    results = new BListView(BRect(0, 150, bounds.right - 14, 390), "Found");
    covering->AddChild(new BScrollView("scrollResults", results, B_FOLLOW_ALL, 0, true, true));

    const BRect logFrame(0, 410, bounds.right - 14, bounds.bottom - 20 - 14);
    BRect textRect = logFrame.OffsetToCopy(0, 0);
    log = new BTextView(logFrame, "Log Window", textRect, B_FOLLOW_ALL,
                        B_WILL_DRAW | B_PULSE_NEEDED | B_NAVIGABLE);
    log->SetAlignment(B_ALIGN_LEFT);
    log->SetViewColor(make_color(0, 0, 0, 0));
    log->SetAutoindent(false);
    log->MakeEditable(false);
    log->MakeResizable(true);
    log->MakeSelectable(true);
    log->SetWordWrap(true);
    log->SetStylable(true);
    log->SetFontAndColor(be_bold_font, B_FONT_ALL, &kDemoBlue);
    covering->AddChild(
        new BScrollView("scrollTextView", log, B_FOLLOW_ALL, B_FRAME_EVENTS, true, true));
    Unlock();

    Log("Quaver demo: every kind of control in one window.", kDemoBlue);
    Log("Connection Failed...", kDemoRed);
    Log("Message from a friend", kDemoGreen);
}

DemoWindow::~DemoWindow() {
    DeleteResults();
}

void DemoWindow::DeleteResults() {
    std::vector<BListItem*> items;
    for (int32 i = 0; i < results->CountItems(); i++)
        items.push_back(results->ItemAt(i));
    results->MakeEmpty();
    for (BListItem* item : items)
        delete item;
}

void DemoWindow::Log(const std::string& text, rgb_color color) {
    Lock();
    log->SetStylable(true);
    log->SetFontAndColor(nullptr, 0, &color);
    log->Insert(text.c_str());
    log->Insert("\n");
    log->ScrollToSelection();
    Unlock();
}

void DemoWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kFind: {
        DeleteResults();
        for (int i = 0; i < 40; i++) {
            shaded = !shaded;
            results->AddItem(new ResultItem(i, shaded));
        }
        find->SetEnabled(false);
        progress->Update(420, nullptr, "420 of 1000");
        Log(std::string("Searching for ") + artist->Text(), kDemoBlue);
        break;
    }
    case kGet: {
        const int32 selected = results->CurrentSelection();
        if (selected >= 0)
            Log("Get row " + std::to_string(selected), kDemoGreen);
        break;
    }
    case kSpeed: {
        const char* code = nullptr;
        if (message->FindString("CONNECTION", &code) == B_OK)
            Log(std::string("Speed code ") + code, kDemoBlue);
        break;
    }
    case kConnect:
        Log("Connecting...", kDemoBlue);
        break;
    default:
        BWindow::MessageReceived(message);
    }
}
