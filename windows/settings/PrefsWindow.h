#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/Window.h"
#include "kits/storage/Entry.h"
#include "settings/PreferencesFile.h"
#include "settings/SettingsCheck.h"
#include "windows/settings/OpenDirFilter.h"

class BBox;
class BButton;
class BCheckBox;
class BMenuField;
class BPopUpMenu;
class BStringView;
class BTextControl;
class OpenDirPanel;
class Preferences;

// Command codes inside the preferences window.
enum : uint32 {
    // A connection speed was picked: its code as the string "CONNECTION".
    MSG_PREFS_SPEED = 'PWct',
    MSG_PREFS_SAVE = 'PWsv',
    // Opens a directory chooser for the shared directory.
    MSG_PREFS_BROWSE = 'QVbr',
    // The port or a folder field was edited: the notes under them follow.
    MSG_PREFS_EDITED = 'PWed',
    // A server of the list was picked: its place as the int32 "index", -1
    // for a new one.
    MSG_PREFS_PICK_SERVER = 'PWps',
    // The server shown leaves the list.
    MSG_PREFS_REMOVE_SERVER = 'PWrs',
};

// The form in which the user edits the settings of the main window's store:
// user name, password, port, e-mail address, download path, connection
// speed, shared directory, directory server, index server, the uploads
// served at once, the bandwidth limits and the switches for the transfer
// windows, the desktop notes and kept conversations. Save writes
// them through the store to the settings file and closes the window (when
// the file cannot be written, the window stays open and says why); Cancel
// and the close box close it without saving. "Browse" opens a directory
// chooser for the shared directory; a directory dropped on the window
// becomes the download path. The same form serves as "Registration".
class PrefsWindow : public BWindow {
public:
    // Runs on the thread that asks for the window. Builds the form from the
    // store's current values and leaves the window hidden.
    PrefsWindow(const char* title, Preferences* prefs);
    // Runs on the window's thread; closes the choosers this window opened.
    ~PrefsWindow() override;

    // Runs on the window's thread.
    void MessageReceived(BMessage* message) override;

    // The latest chooser and every chooser this window opened, oldest
    // first. Window locked.
    OpenDirPanel* DirPanel() const { return dirPanel; }
    size_t CountDirPanels() const { return choosers.size(); }
    OpenDirPanel* DirPanelAt(size_t index) const {
        return index < choosers.size() ? choosers[index].get() : nullptr;
    }

    // The notes under the port and the two folder fields: what an empty
    // port means, and a folder that is not there.
    static constexpr const char* kFirewalledText = "Firewalled: peers cannot connect to you";
    static constexpr const char* kPortText = "Empty or 0: firewalled";
    static constexpr const char* kMissingFolderText = "This folder does not exist";
    static constexpr const char* kNoFolderText = "No folder: downloads cannot be stored";
    // Under the buttons after a Save that could not write the settings
    // file, followed by the reason.
    static constexpr const char* kSaveFailedText = "Could not save the settings: ";
    // The switches' check boxes, each ticked while its switch is on.
    static constexpr const char* kTransferWindowsText = "Open a window for each transfer";
    static constexpr const char* kOpenTransfersText =
        "Open the Transfers window when the first transfer starts";
    static constexpr const char* kNotifyText =
        "Show a desktop notification when a download completes or fails";
    static constexpr const char* kKeepChatsText = "Keep conversations in files";
    // The servers menu's item for a server not yet in the list.
    static constexpr const char* kNewServerText = "New Server";
    // The colours of a field in error: its label, and its entry's ground.
    static constexpr rgb_color kProblemLabelColor = {190, 0, 0, 255};
    static constexpr rgb_color kProblemFieldColor = {255, 220, 220, 255};
    // The note for a folder field's text; required folders may not be empty.
    static std::string FolderHint(const char* path, bool required);
    static std::string PortHint(const char* port);

private:
    void BuildForm();
    // The path of the first "refs" entry of message (links not followed)
    // into the shared-directory field.
    void TakeChosenDirectory(BMessage* message);
    // A dropped directory, or link to one, becomes the download path.
    void TakeDroppedEntry(BMessage* message);
    void Save();
    void Browse();
    void UpdateHints();
    // Checks the fields, marks those in error and says beside Save what is
    // wrong with the first; true when all are right.
    bool CheckFields();
    // The speed code a Save would store: the one picked here, else the store's.
    std::string ChosenConnection() const;
    // The server fields as the list's entry they describe (its name empty
    // when the name field is).
    ServerEntry EnteredServer() const;
    // Keeps what the server fields say in the entry shown, if it has a name.
    void KeepShownServer();
    void PickServer(int index);
    void RemoveShownServer();
    // Fills the servers menu from servers, the entry shown marked.
    void FillServersMenu();

    Preferences* prefs;
    // The code of the speed last picked here, or empty.
    char connectionCode[3];
    BBox* coveringView = nullptr;
    BTextControl* userField = nullptr;
    BTextControl* passwordField = nullptr;
    BTextControl* portField = nullptr;
    BTextControl* emailField = nullptr;
    BTextControl* sharedField = nullptr;
    BTextControl* downloadPathField = nullptr;
    BTextControl* serverField = nullptr;
    BTextControl* indexField = nullptr;
    BTextControl* uploadsField = nullptr;
    BTextControl* uploadLimitField = nullptr;
    BTextControl* downloadLimitField = nullptr;
    BPopUpMenu* speedMenu = nullptr;
    BPopUpMenu* serversMenu = nullptr;
    BMenuField* serversField = nullptr;
    BTextControl* serverNameField = nullptr;
    BButton* removeServerButton = nullptr;
    // The form's copy of the server list, and the entry whose fields show
    // (-1: one not in the list yet). A Save makes the entry shown the one
    // Connect uses.
    std::vector<ServerEntry> servers;
    int shownServer = -1;
    BCheckBox* transferWindowsBox = nullptr;
    BCheckBox* openTransfersBox = nullptr;
    BCheckBox* notifyBox = nullptr;
    BCheckBox* keepChatsBox = nullptr;
    BMenuField* speedField = nullptr;
    BButton* saveButton = nullptr;
    BButton* cancelButton = nullptr;
    BButton* browseButton = nullptr;
    BStringView* portHint = nullptr;
    BStringView* downloadPathHint = nullptr;
    BStringView* sharedHint = nullptr;
    BStringView* saveNote = nullptr;
    // Beside Save: what is wrong with the fields, after a Save found them wrong.
    BStringView* problemNote = nullptr;
    // A Save found a field in error: from then on every edit checks again.
    bool checking = false;
    OpenDirFilter dirFilter;
    OpenDirPanel* dirPanel = nullptr;
    entry_ref lastRef;
    // Owns every chooser opened here; they close with the window, before
    // the filter they use goes.
    std::vector<std::unique_ptr<OpenDirPanel>> choosers;
};
