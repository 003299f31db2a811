/*
 * Shows a preferences store as a form and copies the form back to the store only in Save. Until
 * then edits live in the controls, in connectionCode and in the window's own copy of the server
 * list. Messages from the controls, the directory choosers and drops arrive in MessageReceived,
 * which passes them on to the methods below it. Edits to the watched fields lead to UpdateHints,
 * which also checks the form again once a Save has been tried. BuildForm must run before the other
 * methods, because they use its controls without testing them for null.
 */
#include "windows/settings/PrefsWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/CheckBox.h"
#include "kits/interface/Font.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/StringView.h"
#include "kits/interface/TextControl.h"
#include "kits/storage/Path.h"
#include "settings/Preferences.h"
#include "settings/PreferencesFile.h"
#include "windows/settings/OpenDirPanel.h"

namespace {

constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;

// Turns a null from the store's getters into an empty string; a std::string must not be built from
// null.
const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

constexpr rgb_color kWarningColor = {170, 0, 0, 255};
constexpr rgb_color kNoteColor = {80, 80, 80, 255};

} // namespace

// The controls must exist before UpdateHints reads them. checking is still false at this point, so
// a form with missing values opens without any field marked as wrong.
PrefsWindow::PrefsWindow(const char* title, Preferences* prefs)
    : BWindow(BRect(20, 30, 350, 430), title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
              B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      prefs(prefs) {
    // An empty code makes ChosenConnection fall back on the store's. The zero in the third byte is
    // also what ends a two-character code copied in later.
    memset(connectionCode, 0, sizeof connectionCode);
    Lock();
    BuildForm();
    UpdateHints();
    Unlock();
}

// Members are destroyed in reverse order of declaration, so choosers, declared last, takes its
// panels down while dirFilter still exists.
PrefsWindow::~PrefsWindow() = default;

// The variable top is the running height: rows, hints and switches are placed at it and move it
// on, so the order of the statements is the order on screen. A button beside a field reuses that
// row's saved frame, since asking for another row would put it one line lower.
void PrefsWindow::BuildForm() {
    // The form is laid out from the top down, one row under the other; the
    // window grows to hold it. Every entry box starts at one label column,
    // as wide as the widest label, and the folder fields' boxes are
    // kFolderBoxWidth wide at least.
    constexpr float kLeft = 10;
    constexpr float kRowHeight = 25;
    constexpr float kRowStep = 35;
    constexpr float kHintHeight = 15;
    constexpr float kFolderBoxWidth = 320;
    constexpr float kButtonWidth = 90;
    const char* labels[] = {"Username: ",
                            "Password: ",
                            "Port: ",
                            "E-mail: ",
                            "Path: ",
                            "Connction Speed:  ",
                            "Shared MP3's Directory: ",
                            "Server: ",
                            "Servers: ",
                            "Server name: ",
                            "Index server: ",
                            "Uploads at once: "};
    // If the widest label measures 130.2, the column is 131 + 4 = 135 wide. The folder boxes then
    // end at 10 + 135 + 320 = 465, Browse runs from 475 to 565, and the window is 575 wide.
    float labelColumn = 0;
    for (const char* label : labels)
        labelColumn = std::max(labelColumn, std::ceil(be_plain_font->StringWidth(label)) + 4);
    const float fieldRight = kLeft + labelColumn + kFolderBoxWidth;
    const float browseLeft = fieldRight + 10;
    const float formRight = browseLeft + kButtonWidth;

    // The width is set before coveringView takes its frame from Bounds(). The height is still
    // provisional and is corrected at the end, when the lowest control is known.
    ResizeTo(formRight + kLeft, Bounds().Height());
    coveringView =
        new BBox(Bounds(), "CoveringView", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE, B_NO_BORDER);
    AddChild(coveringView);

    float top = 10;
    // Returns the frame at the current height and moves top on: the first row covers 10 to 35 and
    // leaves top at 45.
    auto row = [&](float right) {
        const BRect frame(kLeft, top, right, top + kRowHeight);
        top += kRowStep;
        return frame;
    };
    // A line of small text under the row just laid out.
    auto addHint = [&](const char* name) {
        // Steps back into the gap that row() left. After a row from 10 to 35, top goes from 45 to
        // 37, the hint covers 37 to 52, and the next row starts at 62, ten below the hint.
        top -= kRowStep - kRowHeight - 2;
        auto* hint = new BStringView(BRect(kLeft + labelColumn, top, formRight, top + kHintHeight),
                                     name, "", kFollowLeftTop);
        coveringView->AddChild(hint);
        top += kHintHeight + (kRowStep - kRowHeight);
        return hint;
    };
    auto addField = [&](BRect frame, const char* name, const char* label, const char* text,
                        uint32 command) {
        auto* field = new BTextControl(frame, name, label, OrEmpty(text), new BMessage(uint32(0)),
                                       kFollowLeftTop, kControlFlags);
        field->SetDivider(labelColumn);
        // Command 0 means that edits go unreported; such a field is read only when its text is
        // needed, as in Save or KeepShownServer.
        if (command != 0)
            field->SetModificationMessage(new BMessage(command));
        coveringView->AddChild(field);
        return field;
    };

    userField =
        addField(row(fieldRight), "txtUsername", "Username: ", prefs->GetUser(), MSG_PREFS_EDITED);
    passwordField = addField(row(fieldRight), "txtPassword", "Password: ", prefs->GetPassword(), 0);
    passwordField->HideTyping(true);
    userField->MakeFocus(true);
    portField = addField(row(kLeft + labelColumn + 80), "txtPort", "Port: ", prefs->GetPort(),
                         MSG_PREFS_EDITED);
    portHint = addHint("txtPortHint");
    emailField =
        addField(row(fieldRight), "txtEmail", "E-mail: ", prefs->GetEmail(), MSG_PREFS_EDITED);
    downloadPathField = addField(row(fieldRight), "txtDownloadPath",
                                 "Path: ", prefs->GetDownloadPath(), MSG_PREFS_EDITED);
    downloadPathHint = addHint("txtDownloadPathHint");

    // The store's text labels the field until an item is picked; from then on the menu shows the
    // marked item's label.
    speedMenu = new BPopUpMenu(OrEmpty(prefs->GetConnectionText()), true, true, B_ITEMS_IN_COLUMN);
    // The menu names code 0 "Unknown", where the store says "unknown".
    for (long code = 0; code < kConnectionSpeedCount; code++) {
        auto* message = new BMessage(MSG_PREFS_SPEED);
        // The code travels as decimal text, so code 3 is sent as "3", the form in which
        // connectionCode keeps it.
        message->AddString("CONNECTION", std::to_string(code).c_str());
        speedMenu->AddItem(
            new BMenuItem(code == 0 ? "Unknown" : ConnectionSpeedName(code), message));
    }
    speedField = new BMenuField(row(fieldRight), "TOVTranslation", "Connction Speed:  ", speedMenu,
                                kFollowLeftTop, kControlFlags);
    speedField->SetDivider(labelColumn);
    coveringView->AddChild(speedField);

    const BRect sharedFrame = row(fieldRight);
    sharedField = new BTextControl(sharedFrame, "txtShared",
                                   "Shared MP3's Directory: ", OrEmpty(prefs->GetShareDir()),
                                   nullptr, kFollowLeftTop, kControlFlags);
    sharedField->SetDivider(labelColumn);
    sharedField->SetModificationMessage(new BMessage(MSG_PREFS_EDITED));
    coveringView->AddChild(sharedField);
    browseButton =
        new BButton(BRect(browseLeft, sharedFrame.top, formRight, sharedFrame.bottom), "Browse",
                    "Browse", new BMessage(MSG_PREFS_BROWSE), kFollowLeftTop, kControlFlags);
    coveringView->AddChild(browseButton);
    sharedHint = addHint("txtSharedHint");

    // The server list and the two connection settings of the server shown,
    // below the shared directory.
    servers = prefs->GetServerList();
    shownServer = prefs->GetChosenServer();
    // The third argument keeps the menu from taking its label from the marked item;
    // FillServersMenu sets the label itself.
    serversMenu = new BPopUpMenu("", true, false, B_ITEMS_IN_COLUMN);
    const BRect serversFrame = row(fieldRight);
    serversField = new BMenuField(serversFrame, "mnuServers", "Servers: ", serversMenu,
                                  kFollowLeftTop, kControlFlags);
    serversField->SetDivider(labelColumn);
    coveringView->AddChild(serversField);
    removeServerButton = new BButton(
        BRect(browseLeft, serversFrame.top, formRight, serversFrame.bottom), "cmdRemoveServer",
        "Remove", new BMessage(MSG_PREFS_REMOVE_SERVER), kFollowLeftTop, kControlFlags);
    coveringView->AddChild(removeServerButton);
    serverNameField =
        addField(row(fieldRight), "txtServerName",
                 "Server name: ", shownServer >= 0 ? servers[shownServer].name.c_str() : "", 0);
    // Needs serversField and removeServerButton, which it updates along with the menu, so it
    // cannot run before both are made.
    FillServersMenu();
    serverField = addField(row(fieldRight), "txtServer", "Server: ", prefs->GetServer(), 0);
    indexField = addField(row(fieldRight), "txtIndex", "Index server: ", prefs->GetIndex(), 0);
    uploadsField =
        addField(row(kLeft + labelColumn + 80), "txtUploads",
                 "Uploads at once: ", std::to_string(prefs->GetUploadSlots()).c_str(), 0);
    // The limits show empty while there is none.
    const auto limitText = [](uint32_t limit) {
        return limit == 0 ? std::string() : std::to_string(limit);
    };
    uploadLimitField =
        addField(row(kLeft + labelColumn + 80), "txtUploadLimit",
                 "Upload limit (KB/s): ", limitText(prefs->GetUploadLimit()).c_str(), 0);
    downloadLimitField =
        addField(row(kLeft + labelColumn + 80), "txtDownloadLimit",
                 "Download limit (KB/s): ", limitText(prefs->GetDownloadLimit()).c_str(), 0);

    // The switches, one check box a line under the fields.
    constexpr float kBoxStep = 24;
    auto addSwitch = [&](const char* name, const char* label, bool on) {
        auto* box = new BCheckBox(BRect(kLeft, top, formRight, top + kBoxStep - 4), name, label,
                                  nullptr, kFollowLeftTop, kControlFlags);
        box->SetValue(on ? B_CONTROL_ON : B_CONTROL_OFF);
        coveringView->AddChild(box);
        top += kBoxStep;
        return box;
    };
    transferWindowsBox =
        addSwitch("chkTransferWindows", kTransferWindowsText, prefs->GetTransferWindows());
    openTransfersBox =
        addSwitch("chkOpenTransfers", kOpenTransfersText, prefs->GetOpenTransfersList());
    notifyBox = addSwitch("chkNotify", kNotifyText, prefs->GetTransferNotices());
    keepChatsBox = addSwitch("chkKeepChats", kKeepChatsText, prefs->KeepsConversations());
    // Gives the last box the step of a full row, 24 + 11 = 35, so that the note below does not
    // crowd it.
    top += kRowStep - kBoxStep;

    // Over the buttons: why the last Save failed, if it did.
    saveNote = new BStringView(BRect(kLeft, top, formRight, top + kHintHeight), "txtSaveNote", "",
                               kFollowLeftTop);
    saveNote->SetHighColor(kWarningColor);
    coveringView->AddChild(saveNote);
    top += kHintHeight;

    // Save and Cancel under the last row.
    top += 5;
    saveButton = new BButton(BRect(kLeft, top, kLeft + kButtonWidth, top + kRowHeight), "cmdSave",
                             "Save", new BMessage(MSG_PREFS_SAVE), kFollowLeftTop, kControlFlags);
    coveringView->AddChild(saveButton);
    cancelButton =
        new BButton(BRect(formRight - kButtonWidth, top, formRight, top + kRowHeight), "cmdCancel",
                    "Cancel", new BMessage(B_QUIT_REQUESTED), kFollowLeftTop, kControlFlags);
    coveringView->AddChild(cancelButton);
    // Between the two buttons: what keeps Save from saving.
    problemNote = new BStringView(BRect(kLeft + kButtonWidth + 10, top + 5,
                                        formRight - kButtonWidth - 10, top + kRowHeight - 5),
                                  "txtProblem", "", kFollowLeftTop);
    problemNote->SetHighColor(kProblemLabelColor);
    coveringView->AddChild(problemNote);
    // The window's height comes from the lowest child, so a control added to the form needs no
    // change here. Child frames count from coveringView's top, which is also the window's.
    // coveringView follows all four edges and grows along with the window.
    float bottom = 0;
    for (int32 i = 0; i < coveringView->CountChildren(); i++)
        bottom = std::max(bottom, coveringView->ChildAt(i)->Frame().bottom);
    ResizeTo(formRight + kLeft, bottom + 10);
}

// An empty result means there is nothing to complain of, and Browse relies on that as its test for
// a usable folder. An empty path passes only when the folder is not required. Links are followed,
// so a link to a directory passes, while a link whose target is gone counts as missing.
std::string PrefsWindow::FolderHint(const char* path, bool required) {
    if (path == nullptr || path[0] == '\0')
        return required ? kNoFolderText : "";
    BEntry entry(path, true);
    if (entry.InitCheck() != B_OK || !entry.Exists() || !entry.IsDirectory())
        return kMissingFolderText;
    return "";
}

// Looks at the first character only: an empty text, "0" and "080" all give the firewalled note,
// while "6000" gives the general one.
std::string PrefsWindow::PortHint(const char* port) {
    const std::string text = OrEmpty(port);
    return text.empty() || text[0] == '0' ? kFirewalledText : kPortText;
}

// Recomputes the three notes from the current texts, so it can be called after any change, however
// the text got there. The fields themselves are checked only after a first Save attempt, which
// spares the user error marks while still filling in the form.
void PrefsWindow::UpdateHints() {
    portHint->SetText(PortHint(portField->Text()).c_str());
    downloadPathHint->SetText(FolderHint(downloadPathField->Text(), true).c_str());
    sharedHint->SetText(FolderHint(sharedField->Text(), false).c_str());
    for (BStringView* hint : {downloadPathHint, sharedHint}) {
        hint->SetHighColor(kWarningColor);
        hint->Invalidate();
    }
    portHint->SetHighColor(kNoteColor);
    portHint->Invalidate();
    if (checking)
        CheckFields();
}

// CheckFields judges this value, so a form whose speed was not touched is checked against the
// speed already stored.
std::string PrefsWindow::ChosenConnection() const {
    return connectionCode[0] != '\0' ? connectionCode : OrEmpty(prefs->GetConnection());
}

// Passes four values to CheckSettings and repaints the four controls from the list of problems it
// returns. Each control is set either way, so a field put right since the last check loses its
// marks. The folders and servers are not checked here and cannot stop a Save.
bool PrefsWindow::CheckFields() {
    const std::string connection = ChosenConnection();
    const std::vector<SettingsProblem> problems =
        CheckSettings({userField->Text(), portField->Text(), emailField->Text(), connection});
    const struct {
        SettingsField field;
        BView* control;
        BTextView* entry;
    } fields[] = {
        {SettingsField::User, userField, userField->TextView()},
        {SettingsField::Port, portField, portField->TextView()},
        {SettingsField::Email, emailField, emailField->TextView()},
        {SettingsField::Speed, speedField, nullptr},
    };
    for (const auto& f : fields) {
        const bool wrong =
            std::any_of(problems.begin(), problems.end(),
                        [&](const SettingsProblem& p) { return p.field == f.field; });
        f.control->SetHighColor(wrong ? kProblemLabelColor : make_color(0, 0, 0));
        // The speed menu has no text entry, so only its label changes colour.
        if (f.entry != nullptr)
            f.entry->SetViewColor(wrong ? kProblemFieldColor : make_color(255, 255, 255));
        f.control->Invalidate();
    }
    // With several problems, only the first is put into words, though every field concerned is
    // marked.
    problemNote->SetText(problems.empty() ? "" : problems.front().text.c_str());
    problemNote->Invalidate();
    return problems.empty();
}

void PrefsWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case MSG_PREFS_SPEED: {
        const char* code = nullptr;
        if (message->FindString("CONNECTION", &code) == B_OK)
            strncpy(connectionCode, code, 2);
        if (checking)
            CheckFields();
        break;
    }
    case MSG_PREFS_SAVE:
        Save();
        break;
    case MSG_PREFS_BROWSE:
        Browse();
        break;
    case MSG_PREFS_EDITED:
        UpdateHints();
        break;
    case MSG_PREFS_PICK_SERVER: {
        int32 index = -1;
        if (message->FindInt32("index", &index) == B_OK)
            PickServer(index);
        break;
    }
    case MSG_PREFS_REMOVE_SERVER:
        RemoveShownServer();
        break;
    // The panel's Open button and its current-directory button both put the directory under
    // "refs", so one method serves both.
    case B_REFS_RECEIVED:
    case MSG_SELECT_CURRENT_DIR:
        TakeChosenDirectory(message);
        UpdateHints();
        break;
    case B_SIMPLE_DATA:
        TakeDroppedEntry(message);
        UpdateHints();
        break;
    default:
        BWindow::MessageReceived(message);
    }
}

// A filled index field wins over the server field: with both filled, the entry is of kind Index
// and holds the index address. With both empty it is a Directory entry for "localhost", so the
// address is never empty.
ServerEntry PrefsWindow::EnteredServer() const {
    ServerEntry entry;
    entry.name = serverNameField->Text();
    const std::string index = indexField->Text();
    const std::string server = serverField->Text();
    entry.kind = index.empty() ? ServerKind::Directory : ServerKind::Index;
    entry.address = !index.empty() ? index : !server.empty() ? server : "localhost";
    return entry;
}

// Writes the fields back to the entry at shownServer, which also carries out a rename. When no
// listed entry is shown, it overwrites the one with the same name or else appends. Afterwards
// shownServer is the place written to. With an empty name or a full list nothing changes, and a
// new server stays at -1.
void PrefsWindow::KeepShownServer() {
    const ServerEntry entry = EnteredServer();
    if (entry.name.empty())
        return;
    if (shownServer < 0 || static_cast<size_t>(shownServer) >= servers.size()) {
        // A new entry takes the place of one of the same name.
        const auto same = std::find_if(servers.begin(), servers.end(),
                                       [&](const ServerEntry& e) { return e.name == entry.name; });
        if (same != servers.end()) {
            shownServer = static_cast<int>(same - servers.begin());
        } else {
            if (servers.size() >= kMaxServers)
                return;
            servers.push_back(entry);
            shownServer = static_cast<int>(servers.size()) - 1;
            return;
        }
    }
    servers[static_cast<size_t>(shownServer)] = entry;
}

// Stores the fields before loading others over them, or edits to the server shown would be lost. A
// new entry is appended at the end, so index still means the item picked: with two servers listed,
// the new one takes place 2 and places 0 and 1 stay put.
void PrefsWindow::PickServer(int index) {
    KeepShownServer();
    if (index < 0 || static_cast<size_t>(index) >= servers.size()) {
        // For a new server only the name is cleared; the address fields keep their texts as a
        // starting point.
        shownServer = -1;
        serverNameField->SetText("");
    } else {
        shownServer = index;
        const ServerEntry& entry = servers[static_cast<size_t>(index)];
        serverNameField->SetText(entry.name.c_str());
        if (entry.kind == ServerKind::Index) {
            indexField->SetText(entry.address.c_str());
        } else {
            serverField->SetText(entry.address.c_str());
            // An index text left here would make EnteredServer turn this directory entry into an
            // Index entry at the next store.
            indexField->SetText("");
        }
    }
    FillServersMenu();
}

// Does not call KeepShownServer, which would store the fields of the entry about to go. The
// address fields keep their texts, but with the name cleared they are not put back into the list
// unless the user types a new name.
void PrefsWindow::RemoveShownServer() {
    if (shownServer >= 0 && static_cast<size_t>(shownServer) < servers.size())
        servers.erase(servers.begin() + shownServer);
    shownServer = -1;
    serverNameField->SetText("");
    FillServersMenu();
}

// Each item carries its server's place in the list, so the menu must be rebuilt whenever the list
// or shownServer changes; an old item could otherwise pick the wrong server after a removal. The
// old items are deleted, not just detached.
void PrefsWindow::FillServersMenu() {
    serversMenu->RemoveItems(0, serversMenu->CountItems(), true);
    for (size_t i = 0; i < servers.size(); i++) {
        auto* message = new BMessage(MSG_PREFS_PICK_SERVER);
        message->AddInt32("index", static_cast<int32>(i));
        auto* item = new BMenuItem(servers[i].name.c_str(), message);
        item->SetMarked(static_cast<int>(i) == shownServer);
        serversMenu->AddItem(item);
    }
    auto* fresh = new BMessage(MSG_PREFS_PICK_SERVER);
    fresh->AddInt32("index", -1);
    auto* item = new BMenuItem(kNewServerText, fresh);
    item->SetMarked(shownServer < 0);
    serversMenu->AddItem(item);
    const bool listed = shownServer >= 0 && static_cast<size_t>(shownServer) < servers.size();
    // The field shows this item rather than the marked one. It needs setting on each rebuild,
    // because a rename or removal changes the text.
    serversField->MenuItem()->SetLabel(
        listed ? servers[static_cast<size_t>(shownServer)].name.c_str() : kNewServerText);
    removeServerButton->SetEnabled(listed);
}

// Goes from check to store to file, and a failed check returns before the store or the server list
// is touched. checking stays true from here on, so later edits update the marks at once.
void PrefsWindow::Save() {
    checking = true;
    if (!CheckFields())
        return;
    // The server shown joins the list when it has a name, and is then the
    // one Connect uses; without a name Connect uses the fields alone.
    KeepShownServer();
    // KeepShownServer leaves the list alone when the name is empty, so an entry whose name was
    // wiped keeps its old contents and is merely no longer the chosen one.
    if (serverNameField->Text()[0] == '\0')
        shownServer = -1;
    prefs->SetServerList(servers, shownServer);
    prefs->SetUser(userField->Text());
    prefs->SetPassword(passwordField->Text());
    prefs->SetPort(portField->Text());
    prefs->SetConnection(connectionCode);
    prefs->SetEmail(emailField->Text());
    prefs->SetShareDir(sharedField->Text());
    prefs->SetDownloadPath(downloadPathField->Text());
    prefs->SetServer(serverField->Text());
    prefs->SetIndex(indexField->Text());
    prefs->SetUploadSlots(UploadSlotsNumber(uploadsField->Text()));
    prefs->SetUploadLimit(RateLimitNumber(uploadLimitField->Text()));
    prefs->SetDownloadLimit(RateLimitNumber(downloadLimitField->Text()));
    prefs->SetTransferWindows(transferWindowsBox->Value() != B_CONTROL_OFF);
    prefs->SetOpenTransfersList(openTransfersBox->Value() != B_CONTROL_OFF);
    prefs->SetTransferNotices(notifyBox->Value() != B_CONTROL_OFF);
    prefs->SetKeepsConversations(keepChatsBox->Value() != B_CONTROL_OFF);
    const status_t saved = prefs->SaveFile();
    if (saved != B_OK) {
        // The store keeps the values for this run (re-reading would bring
        // back the old file's); the form stays open so that the user can
        // make the settings folder writable and save again.
        saveNote->SetText((std::string(kSaveFailedText) + strerror_status(saved)).c_str());
        saveNote->Invalidate();
        return;
    }
    // Clears the message of an earlier failed attempt. The quit request is queued, so this method
    // finishes before the window acts on it.
    saveNote->SetText("");
    prefs->InitPreferences();
    PostMessage(B_QUIT_REQUESTED);
}

// Each call opens a further chooser and leaves earlier ones in the list, and all of them report to
// this window and share dirFilter. Passing true to FolderHint makes an empty field count as
// unusable, so the chooser then gets null as its start.
void PrefsWindow::Browse() {
    BMessenger self(this);
    // The chooser opens at the folder in the field when there is one.
    entry_ref start;
    const bool known = FolderHint(sharedField->Text(), true).empty() &&
                       get_ref_for_path(sharedField->Text(), &start) == B_OK;
    auto chooser = std::make_unique<OpenDirPanel>(&self, &dirFilter, known ? &start : nullptr);
    // The pointer stays good after the move and when the vector grows, since only the unique_ptr
    // changes place, not the panel.
    dirPanel = chooser.get();
    choosers.push_back(std::move(chooser));
    dirPanel->Show();
}

// If the message has no ref, or no path can be made from it, the field keeps its text. For a link
// the link's own path is shown; FolderHint follows it later.
void PrefsWindow::TakeChosenDirectory(BMessage* message) {
    if (message->FindRef("refs", &lastRef) != B_OK)
        return;
    BEntry entry(&lastRef, false);
    BPath path;
    if (entry.GetPath(&path) == B_OK)
        sharedField->SetText(path.Path());
}

// Only the first entry of a drop is looked at, and a plain file is ignored. The link is followed
// just to learn whether it leads to a directory; the path stored is the link's own, so the
// download path follows the link if it is later pointed elsewhere.
void PrefsWindow::TakeDroppedEntry(BMessage* message) {
    entry_ref ref;
    if (message->FindRef("refs", &ref) != B_OK)
        return;
    BEntry entry(&ref, false);
    const bool directory =
        entry.IsDirectory() || (entry.IsSymLink() && BEntry(&ref, true).IsDirectory());
    BPath path;
    if (directory && entry.GetPath(&path) == B_OK)
        downloadPathField->SetText(path.Path());
}
