#include "kits/tracker/FilePanelWindow.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/TextControl.h"
#include "kits/storage/Directory.h"
#include "kits/storage/Entry.h"
#include "kits/storage/EntryType.h"
#include "kits/storage/FindDirectory.h"
#include "kits/storage/Node.h"
#include "kits/storage/Path.h"
#include "kits/storage/StorageDefs.h"
#include "kits/support/String.h"
#include "kits/tracker/PanelEntryItem.h"

namespace kits {

namespace {

enum : uint32 {
    kInvokeRowMessage = 'Finv',
    kOpenMessage = 'Fopn',
    kCancelMessage = 'Fcnl',
    kUpMessage = 'Fup_',
    kDirectoryMessage = 'Fdir',
    kSelectionHookMessage = 'Fsch',
    kTypedPathMessage = 'Fpth',
};

constexpr float kPanelWidth = 540;
constexpr float kPanelHeight = 380;

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

PanelEntryItem::Kind KindOf(const char* type, const std::string& path, std::string* target) {
    if (strcmp(type, "application/x-vnd.Be-directory") == 0)
        return PanelEntryItem::Folder;
    if (strcmp(type, "application/x-vnd.Be-volume") == 0)
        return PanelEntryItem::Volume;
    if (strcmp(type, "application/x-vnd.Be-symlink") == 0) {
        BEntry followed(path.c_str(), true);
        if (followed.InitCheck() == B_OK && followed.IsDirectory()) {
            *target = followed.EntryPath();
            return PanelEntryItem::FolderLink;
        }
        return PanelEntryItem::Link;
    }
    if (strcmp(type, "audio/x-mpeg") == 0)
        return PanelEntryItem::Audio;
    return PanelEntryItem::File;
}

// Directories first, then by name without regard to case.
bool ListsBefore(const std::unique_ptr<PanelEntryItem>& a,
                 const std::unique_ptr<PanelEntryItem>& b) {
    if (a->LeadsToDirectory() != b->LeadsToDirectory())
        return a->LeadsToDirectory();
    const int folded = strcasecmp(a->Name().c_str(), b->Name().c_str());
    return folded != 0 ? folded < 0 : a->Name() < b->Name();
}

// The list of entries: tells the window about every change of its
// selection at once, so the buttons are right before the next input.
class PanelListView : public BListView {
public:
    PanelListView(FilePanelWindow* owner, BRect frame, list_view_type type)
        : BListView(frame, "file list", type, B_FOLLOW_ALL), owner_(owner) {}

    void SelectionChanged() override { owner_->ListSelectionChanged(); }

private:
    FilePanelWindow* owner_;
};

} // namespace

FilePanelWindow::FilePanelWindow(BFilePanel* panel, file_panel_mode mode, const BMessenger& target,
                                 uint32 nodeFlavors, bool allowMultipleSelection,
                                 const BMessage* message, BRefFilter* filter, bool hideWhenDone)
    : BWindow(BRect(160, 120, 160 + kPanelWidth - 1, 120 + kPanelHeight - 1),
              mode == B_SAVE_PANEL ? "Save" : "Open", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
              0),
      panel_(panel), mode_(mode), target_(target), nodeFlavors_(nodeFlavors), filter_(filter),
      hideWhenDone_(hideWhenDone) {
    Lock();
    SetPanelMessage(message);
    BuildViews(allowMultipleSelection);
    SetSizeLimits(420, 32768, 260, 32768);
    Unlock();
}

FilePanelWindow::~FilePanelWindow() {
    Lock();
    panel_ = nullptr;
    list_->MakeEmpty();
    items_.clear();
    Unlock();
}

void FilePanelWindow::BuildViews(bool allowMultipleSelection) {
    const BRect bounds = Bounds();
    background_ = new BView(bounds, "background", B_FOLLOW_ALL, B_WILL_DRAW);
    background_->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(background_);

    // A path typed here and ended with Enter is where the panel goes.
    pathField_ =
        new BTextControl(BRect(10, 10, bounds.right - 10, 31), "path field", "Go to: ", "",
                         new BMessage(kTypedPathMessage), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    background_->AddChild(pathField_);
    directoryField_ = new BMenuField(BRect(10, 42, bounds.right - 100, 63), "directory menu",
                                     "Folder: ", new BPopUpMenu("directory", true, true),
                                     B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    background_->AddChild(directoryField_);
    const float divider =
        std::max(directoryField_->StringWidth("Folder: "), pathField_->StringWidth("Go to: ")) + 6;
    pathField_->SetDivider(divider);
    directoryField_->SetDivider(divider);
    upButton_ = new BButton(BRect(bounds.right - 90, 41, bounds.right - 10, 64), "up button", "Up",
                            new BMessage(kUpMessage), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
    background_->AddChild(upButton_);

    const BRect listFrame(11, 77, bounds.right - 11 - B_V_SCROLL_BAR_WIDTH, bounds.bottom - 51);
    list_ = new PanelListView(this, listFrame,
                              allowMultipleSelection ? B_MULTIPLE_SELECTION_LIST
                                                     : B_SINGLE_SELECTION_LIST);
    list_->SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
    list_->SetInvocationMessage(new BMessage(kInvokeRowMessage));
    background_->AddChild(
        new BScrollView("file scroll", list_, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER));

    const float top = bounds.bottom - 38;
    cancelButton_ =
        new BButton(BRect(bounds.right - 190, top, bounds.right - 100, top + 23), "cancel button",
                    "Cancel", new BMessage(kCancelMessage), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    background_->AddChild(cancelButton_);
    defaultButton_ = new BButton(BRect(bounds.right - 90, top, bounds.right - 10, top + 23),
                                 "default button", mode_ == B_SAVE_PANEL ? "Save" : "Open",
                                 new BMessage(kOpenMessage), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    defaultButton_->MakeDefault(true);
    background_->AddChild(defaultButton_);
    list_->MakeFocus(true);
}

void FilePanelWindow::DetachPanel() {
    panel_ = nullptr;
    filter_ = nullptr;
}

void FilePanelWindow::SetPanelMessage(const BMessage* message) {
    message_ =
        std::make_unique<BMessage>(message != nullptr ? *message : BMessage(B_REFS_RECEIVED));
}

void FilePanelWindow::SetFilter(BRefFilter* filter) {
    filter_ = filter;
    Reload();
}

void FilePanelWindow::SetButtonLabel(file_panel_button button, const char* label) {
    (button == B_CANCEL_BUTTON ? cancelButton_ : defaultButton_)->SetLabel(label);
}

bool FilePanelWindow::SetDirectory(const std::string& path) {
    BEntry entry(path.c_str(), true);
    if (entry.InitCheck() != B_OK || !entry.IsDirectory())
        return false;
    directory_ = entry.EntryPath();
    pathField_->SetText(directory_.c_str());
    Reload();
    RebuildDirectoryMenu();
    SelectionWasChanged();
    return true;
}

void FilePanelWindow::GoToTypedPath() {
    std::string path = pathField_->Text();
    // "~" and "~/..." are the home folder, as in a shell.
    if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
        BPath home;
        if (find_directory(B_USER_DIRECTORY, &home) == B_OK)
            path = std::string(home.Path()) + path.substr(1);
    }
    if (path.empty() || path[0] != '/')
        path = directory_ + (directory_ == "/" ? "" : "/") + path;
    // A path that is no directory stays in the field for the user to mend.
    SetDirectory(path);
}

void FilePanelWindow::ClearItems() {
    list_->MakeEmpty();
    items_.clear();
}

void FilePanelWindow::Reload() {
    ClearItems();
    BDirectory dir(directory_.c_str());
    if (dir.InitCheck() == B_OK) {
        BEntry entry;
        while (dir.GetNextEntry(&entry, false) == B_OK) {
            char name[B_FILE_NAME_LENGTH];
            entry_ref ref;
            struct stat st;
            BString type;
            if (entry.GetName(name) != B_OK || name[0] == '.' || entry.GetRef(&ref) != B_OK ||
                entry.GetStat(&st) != B_OK || get_entry_type(ref, &type) != B_OK)
                continue;
            BNode node(&ref);
            if (filter_ != nullptr && !filter_->Filter(&ref, &node, &st, type.String()))
                continue;
            std::string target;
            const PanelEntryItem::Kind kind = KindOf(type.String(), entry.EntryPath(), &target);
            items_.push_back(
                std::make_unique<PanelEntryItem>(ref, name, entry.EntryPath(), kind, target));
        }
    }
    std::sort(items_.begin(), items_.end(), ListsBefore);
    for (const auto& item : items_)
        list_->AddItem(item.get());
    UpdateButtons();
}

void FilePanelWindow::RebuildDirectoryMenu() {
    BMenu* menu = directoryField_->Menu();
    menu->RemoveItems(0, menu->CountItems(), true);
    std::string path = directory_;
    while (true) {
        auto* message = new BMessage(kDirectoryMessage);
        message->AddString("path", path.c_str());
        auto* item = new BMenuItem(path.c_str(), message);
        menu->AddItem(item);
        if (menu->CountItems() == 1)
            item->SetMarked(true);
        if (path == "/")
            break;
        path = ParentOf(path);
    }
    upButton_->SetEnabled(directory_ != "/");
}

std::vector<PanelEntryItem*> FilePanelWindow::SelectedRows() const {
    std::vector<PanelEntryItem*> rows;
    for (int32 i = 0, index; (index = list_->CurrentSelection(i)) >= 0; i++)
        rows.push_back(items_[static_cast<size_t>(index)].get());
    return rows;
}

std::vector<entry_ref> FilePanelWindow::SelectedRefs() const {
    std::vector<entry_ref> refs;
    for (const PanelEntryItem* row : SelectedRows())
        refs.push_back(row->Ref());
    return refs;
}

bool FilePanelWindow::MaySend(const PanelEntryItem* row) const {
    const uint32 flavors = nodeFlavors_ != 0 ? nodeFlavors_ : uint32(B_FILE_NODE);
    switch (row->EntryKind()) {
    case PanelEntryItem::Folder:
    case PanelEntryItem::Volume:
        return (flavors & B_DIRECTORY_NODE) != 0;
    case PanelEntryItem::FolderLink:
    case PanelEntryItem::Link:
        return (flavors & B_SYMLINK_NODE) != 0;
    case PanelEntryItem::Audio:
    case PanelEntryItem::File:
        break;
    }
    return (flavors & B_FILE_NODE) != 0;
}

void FilePanelWindow::UpdateButtons() {
    const std::vector<PanelEntryItem*> rows = SelectedRows();
    const bool maySend =
        !rows.empty() && std::all_of(rows.begin(), rows.end(),
                                     [this](const PanelEntryItem* row) { return MaySend(row); });
    const bool mayEnter = rows.size() == 1 && rows.front()->LeadsToDirectory();
    defaultButton_->SetEnabled(maySend || mayEnter);
}

void FilePanelWindow::ListSelectionChanged() {
    SelectionWasChanged();
}

void FilePanelWindow::SelectionWasChanged() {
    UpdateButtons();
    if (panel_ == nullptr)
        return;
    // The hook runs on the window's thread: from elsewhere it is posted.
    if (IsLooperThread())
        panel_->SelectionChanged();
    else
        PostMessage(kSelectionHookMessage);
}

void FilePanelWindow::OpenSelection(bool fromRow) {
    const std::vector<PanelEntryItem*> rows = SelectedRows();
    if (rows.empty())
        return;
    const bool enter = rows.size() == 1 && rows.front()->LeadsToDirectory();
    if (fromRow && enter) {
        SetDirectory(rows.front()->DirectoryToEnter());
        return;
    }
    if (std::all_of(rows.begin(), rows.end(),
                    [this](const PanelEntryItem* row) { return MaySend(row); })) {
        SendRefs(rows);
        return;
    }
    if (enter)
        SetDirectory(rows.front()->DirectoryToEnter());
}

void FilePanelWindow::SendRefs(const std::vector<PanelEntryItem*>& rows) {
    BMessage message(*message_);
    for (const PanelEntryItem* row : rows)
        message.AddRef("refs", &row->Ref());
    if (panel_ != nullptr)
        panel_->SendMessage(&target_, &message);
    else
        target_.SendMessage(&message);
    if (hideWhenDone_)
        HidePanel();
}

void FilePanelWindow::Cancel() {
    HidePanel();
    BMessage cancel(B_CANCEL);
    cancel.AddInt32("old_what", static_cast<int32>(message_->what));
    cancel.AddPointer("source", panel_);
    target_.SendMessage(&cancel);
}

void FilePanelWindow::ShowPanel() {
    if (IsHidden())
        Show();
    else
        Activate(true);
}

void FilePanelWindow::HidePanel() {
    if (IsHidden())
        return;
    Hide();
    if (panel_ != nullptr)
        panel_->WasHidden();
}

bool FilePanelWindow::QuitRequested() {
    if (panel_ == nullptr)
        return true;
    Cancel();
    return false;
}

void FilePanelWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kSelectionHookMessage:
        if (panel_ != nullptr)
            panel_->SelectionChanged();
        break;
    case kInvokeRowMessage:
        OpenSelection(true);
        break;
    case kOpenMessage:
        OpenSelection(false);
        break;
    case kCancelMessage:
        Cancel();
        break;
    case kUpMessage:
        SetDirectory(ParentOf(directory_));
        break;
    case kDirectoryMessage: {
        const char* path = nullptr;
        if (message->FindString("path", &path) == B_OK)
            SetDirectory(path);
        break;
    }
    case kTypedPathMessage:
        GoToTypedPath();
        break;
    default:
        BWindow::MessageReceived(message);
    }
}

} // namespace kits
