#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/interface/Window.h"
#include "kits/tracker/FilePanel.h"

class BButton;
class BListView;
class BMenuField;
class BMessage;
class BTextControl;
class BView;

namespace kits {

class PanelEntryItem;

// The window of a BFilePanel and everything the panel knows. All members
// are guarded by the window's lock; the methods below are called with it
// held, the hooks on the window's thread.
class FilePanelWindow : public BWindow {
public:
    FilePanelWindow(BFilePanel* panel, file_panel_mode mode, const BMessenger& target,
                    uint32 nodeFlavors, bool allowMultipleSelection, const BMessage* message,
                    BRefFilter* filter, bool hideWhenDone);
    ~FilePanelWindow() override;

    // Runs on the window's thread.
    void MessageReceived(BMessage* message) override;
    // Runs on the window's thread: the close box hides the panel.
    bool QuitRequested() override;

    // The panel is going: no hook is called any more.
    void DetachPanel();
    BFilePanel* Panel() const { return panel_; }

    // Shows path when it is a directory (links followed); false otherwise.
    bool SetDirectory(const std::string& path);
    const std::string& Directory() const { return directory_; }
    void Reload();

    void ShowPanel();
    void HidePanel();

    const BMessenger& Target() const { return target_; }
    void SetTarget(const BMessenger& target) { target_ = target; }
    void SetPanelMessage(const BMessage* message);
    BRefFilter* Filter() const { return filter_; }
    void SetFilter(BRefFilter* filter);
    file_panel_mode Mode() const { return mode_; }
    bool HidesWhenDone() const { return hideWhenDone_; }
    void SetHidesWhenDone(bool hide) { hideWhenDone_ = hide; }
    void SetButtonLabel(file_panel_button button, const char* label);
    // The list's hook: the user or the window changed the selection.
    void ListSelectionChanged();
    // The refs of the selected rows, in list order.
    std::vector<entry_ref> SelectedRefs() const;

private:
    void BuildViews(bool allowMultipleSelection);
    void RebuildDirectoryMenu();
    void UpdateButtons();
    void ClearItems();
    // Enter in the path field: shows the folder typed there (absolute,
    // below the shown folder, or below "~"), when it is one.
    void GoToTypedPath();
    void SelectionWasChanged();
    // The default button, or Enter / a double click on a row.
    void OpenSelection(bool fromRow);
    void SendRefs(const std::vector<PanelEntryItem*>& rows);
    void Cancel();
    bool MaySend(const PanelEntryItem* row) const;
    std::vector<PanelEntryItem*> SelectedRows() const;

    BFilePanel* panel_;
    file_panel_mode mode_;
    BMessenger target_;
    uint32 nodeFlavors_;
    std::unique_ptr<BMessage> message_;
    BRefFilter* filter_;
    bool hideWhenDone_;
    std::string directory_;

    BView* background_ = nullptr;
    BTextControl* pathField_ = nullptr;
    BMenuField* directoryField_ = nullptr;
    BButton* upButton_ = nullptr;
    BListView* list_ = nullptr;
    BButton* cancelButton_ = nullptr;
    BButton* defaultButton_ = nullptr;
    std::vector<std::unique_ptr<PanelEntryItem>> items_;
};

} // namespace kits
