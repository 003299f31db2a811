#include "settings/PrefsWindow.h"

#include <cstring>
#include <string>

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/Font.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/TextControl.h"
#include "kits/storage/Path.h"
#include "settings/OpenDirPanel.h"
#include "settings/Preferences.h"
#include "settings/PreferencesFile.h"

namespace {

constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace

PrefsWindow::PrefsWindow(const char* title, Preferences* prefs)
    : BWindow(BRect(20, 30, 350, 430), title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
              B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      prefs(prefs) {
    memset(connectionCode, 0, sizeof connectionCode);
    Lock();
    BuildForm();
    Unlock();
}

PrefsWindow::~PrefsWindow() = default;

void PrefsWindow::BuildForm() {
    coveringView =
        new BBox(Bounds(), "CoveringView", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE, B_NO_BORDER);
    AddChild(coveringView);

    // The first five entry boxes line up: their label column is as wide as "Username: ".
    const float labelColumn = be_plain_font->StringWidth("Username: ");
    auto addField = [&](BRect frame, const char* name, const char* label, const char* text,
                        float divider) {
        auto* field = new BTextControl(frame, name, label, OrEmpty(text), new BMessage(uint32(0)),
                                       kFollowLeftTop, kControlFlags);
        field->SetDivider(divider);
        coveringView->AddChild(field);
        return field;
    };

    userField = addField(BRect(10, 10, 300, 25), "txtUsername", "Username: ", prefs->GetUser(),
                         labelColumn);
    passwordField = addField(BRect(10, 50, 300, 65), "txtPassword",
                             "Password: ", prefs->GetPassword(), labelColumn);
    passwordField->HideTyping(true);
    portField =
        addField(BRect(10, 90, 300, 115), "txtPort", "Port: ", prefs->GetPort(), labelColumn);
    emailField =
        addField(BRect(10, 130, 300, 155), "txtEmail", "E-mail: ", prefs->GetEmail(), labelColumn);
    downloadPathField = addField(BRect(10, 170, 300, 195), "txtDownloadPath",
                                 "Path: ", prefs->GetDownloadPath(), labelColumn);

    speedMenu = new BPopUpMenu(OrEmpty(prefs->GetConnectionText()), true, true, B_ITEMS_IN_COLUMN);
    // The menu names code 0 "Unknown", where the store says "unknown".
    for (long code = 0; code < kConnectionSpeedCount; code++) {
        auto* message = new BMessage(MSG_PREFS_SPEED);
        message->AddString("CONNECTION", std::to_string(code).c_str());
        speedMenu->AddItem(
            new BMenuItem(code == 0 ? "Unknown" : ConnectionSpeedName(code), message));
    }
    speedField = new BMenuField(BRect(10, 210, 300, 235), "TOVTranslation",
                                "Connction Speed:  ", speedMenu, kFollowLeftTop, kControlFlags);
    speedField->SetDivider(be_plain_font->StringWidth("Connction Speed:  "));
    coveringView->AddChild(speedField);

    saveButton = new BButton(BRect(10, 250, 100, 285), "cmdSave", "Save",
                             new BMessage(MSG_PREFS_SAVE), kFollowLeftTop, kControlFlags);
    coveringView->AddChild(saveButton);
    cancelButton = new BButton(BRect(210, 250, 300, 275), "cmdCancel", "Cancel",
                               new BMessage(B_QUIT_REQUESTED), kFollowLeftTop, kControlFlags);
    coveringView->AddChild(cancelButton);

    sharedField = new BTextControl(BRect(10, 280, 200, 305), "txtShared",
                                   "Shared MP3's Directory: ", OrEmpty(prefs->GetShareDir()),
                                   nullptr, kFollowLeftTop, kControlFlags);
    sharedField->SetDivider(be_plain_font->StringWidth("Shared MP3's Directory: "));
    coveringView->AddChild(sharedField);
    browseButton = new BButton(BRect(210, 280, 300, 305), "Browse", "Browse",
                               new BMessage(MSG_PREFS_BROWSE), kFollowLeftTop, kControlFlags);
    coveringView->AddChild(browseButton);

    // The two connection settings, below the shared directory.
    const float serverColumn = be_plain_font->StringWidth("Index server: ");
    serverField = addField(BRect(10, 320, 300, 345), "txtServer", "Server: ", prefs->GetServer(),
                           serverColumn);
    indexField = addField(BRect(10, 360, 300, 385), "txtIndex", "Index server: ", prefs->GetIndex(),
                          serverColumn);
}

void PrefsWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case MSG_PREFS_SPEED: {
        const char* code = nullptr;
        if (message->FindString("CONNECTION", &code) == B_OK)
            strncpy(connectionCode, code, 2);
        break;
    }
    case MSG_PREFS_SAVE:
        Save();
        break;
    case MSG_PREFS_BROWSE:
        Browse();
        break;
    case B_REFS_RECEIVED:
    case MSG_SELECT_CURRENT_DIR:
        TakeChosenDirectory(message);
        break;
    case B_SIMPLE_DATA:
        TakeDroppedEntry(message);
        break;
    default:
        BWindow::MessageReceived(message);
    }
}

void PrefsWindow::Save() {
    prefs->SetUser(userField->Text());
    prefs->SetPassword(passwordField->Text());
    prefs->SetPort(portField->Text());
    prefs->SetConnection(connectionCode);
    prefs->SetEmail(emailField->Text());
    prefs->SetShareDir(sharedField->Text());
    prefs->SetDownloadPath(downloadPathField->Text());
    prefs->SetServer(serverField->Text());
    prefs->SetIndex(indexField->Text());
    prefs->SaveFile();
    prefs->InitPreferences();
    PostMessage(B_QUIT_REQUESTED);
}

void PrefsWindow::Browse() {
    BMessenger self(this);
    auto chooser = std::make_unique<OpenDirPanel>(&self, &dirFilter);
    dirPanel = chooser.get();
    choosers.push_back(std::move(chooser));
    dirPanel->Show();
}

void PrefsWindow::TakeChosenDirectory(BMessage* message) {
    if (message->FindRef("refs", &lastRef) != B_OK)
        return;
    BEntry entry(&lastRef, false);
    BPath path;
    if (entry.GetPath(&path) == B_OK)
        sharedField->SetText(path.Path());
}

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
