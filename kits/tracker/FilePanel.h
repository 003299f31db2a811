#pragma once

#include "kits/app/Messenger.h"
#include "kits/support/SupportDefs.h"
#include "kits/tracker/RefFilter.h"

class BDirectory;
class BEntry;
class BMessage;
class BWindow;
struct entry_ref;
namespace kits {
class FilePanelWindow;
}

enum file_panel_mode {
    B_OPEN_PANEL,
    B_SAVE_PANEL,
};

enum file_panel_button {
    B_CANCEL_BUTTON,
    B_DEFAULT_BUTTON,
};

// A window in which the user picks entries of the file system. It lists the
// entries of one directory that the filter admits (entries whose names start
// with "." are never listed), lets the user move up to the parent or into a
// listed directory (invoking its row: a double click or Enter; or the
// directory menu), and sends the selected entries to the target when the
// user presses the default button: the panel's message, or B_REFS_RECEIVED,
// with one "refs" entry_ref per entry. Cancel and the close box hide the panel and send B_CANCEL
// with "old_what" (int32) and "source" (the panel, a pointer).
//
// nodeFlavors (B_FILE_NODE, B_DIRECTORY_NODE, B_SYMLINK_NODE; 0 means files)
// says which kinds of entry the default button sends. A selected directory
// that the panel may not send is entered instead.
//
// The panel's window is a BWindow with its own thread, started by the first
// Show(). Its view tree: a background view, ChildAt(0), holding the
// "path field" (a path typed there and ended with Enter is shown), the
// directory menu ("directory menu"), the "up button", the list of entries
// ("file list", inside "file scroll"), the "cancel button" and the
// "default button". Lock the window (Window()->Lock()) to touch its views.
//
// FIXME: a save panel has no name field yet; B_SAVE_PANEL acts as an open
// panel whose default button reads "Save".
class BFilePanel {
public:
    // target nullptr: be_app. directory nullptr: the user's home directory.
    // The panel keeps a copy of message; the caller keeps filter alive for
    // as long as the panel. modal is accepted and ignored.
    BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
               const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
               bool allowMultipleSelection = true, BMessage* message = nullptr,
               BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
    // Closes the window. Any thread but the panel window's own.
    virtual ~BFilePanel();
    BFilePanel(const BFilePanel&) = delete;
    BFilePanel& operator=(const BFilePanel&) = delete;

    // Any thread.
    void Show();
    void Hide();
    bool IsShowing() const;

    // Hooks, called with the window locked. SelectionChanged runs on the
    // panel window's thread after the user changed the selection and after
    // the panel moved to another directory. SendMessage runs there too and
    // delivers what the default button sends; the default posts message to
    // target. WasHidden runs after the panel was hidden: on the window's
    // thread for Cancel, the close box and a send, on the caller's for Hide.
    virtual void WasHidden();
    virtual void SelectionChanged();
    virtual void SendMessage(const BMessenger* target, BMessage* message);

    // Null once the window is closed.
    BWindow* Window() const;
    BMessenger Messenger() const;
    BRefFilter* RefFilter() const;
    file_panel_mode PanelMode() const;
    bool HidesWhenDone() const;

    // Any thread; each locks the window.
    void GetPanelDirectory(entry_ref* ref) const;
    void SetPanelDirectory(const entry_ref* ref);
    void SetPanelDirectory(const BEntry* entry);
    void SetPanelDirectory(const BDirectory* dir);
    void SetPanelDirectory(const char* path);
    void SetTarget(BMessenger target);
    // Keeps a copy; nullptr restores B_REFS_RECEIVED.
    void SetMessage(BMessage* message);
    void SetRefFilter(BRefFilter* filter);
    void SetButtonLabel(file_panel_button button, const char* label);
    void SetHideWhenDone(bool hide);
    // Reads the directory again.
    void Refresh();
    // Steps through the selected entries: Rewind, then GetNextSelectedRef
    // until it returns B_ENTRY_NOT_FOUND.
    void Rewind();
    status_t GetNextSelectedRef(entry_ref* ref);

protected:
    // Closes the window: no hook runs after it returns. A subclass that
    // overrides a hook calls it first thing in its destructor, so that the
    // window's thread never calls into a half-destroyed panel. Any thread
    // but the panel window's own.
    void CloseWindow();

private:
    // Locks the window unless it is gone; true when locked.
    bool LockWindow() const;

    kits::FilePanelWindow* window_;
    BMessenger windowMessenger_;
    int32 nextSelected_ = 0;
};
