#include "kits/tracker/FilePanel.h"

#include <string>

#include "kits/app/Application.h"
#include "kits/app/Message.h"
#include "kits/storage/Directory.h"
#include "kits/storage/Entry.h"
#include "kits/storage/FindDirectory.h"
#include "kits/storage/Path.h"
#include "kits/tracker/FilePanelWindow.h"

namespace {

std::string StartDirectory(const entry_ref* directory) {
    std::string path;
    if (directory != nullptr && resolve_entry_ref(*directory, &path) == B_OK)
        return path;
    BPath home;
    if (find_directory(B_USER_DIRECTORY, &home) == B_OK)
        return home.Path();
    return "/";
}

} // namespace

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
                       BRefFilter* filter, bool /*modal*/, bool hideWhenDone) {
    const BMessenger messenger = target != nullptr ? *target : BMessenger(be_app);
    window_ = new kits::FilePanelWindow(this, mode, messenger, nodeFlavors, allowMultipleSelection,
                                        message, filter, hideWhenDone);
    windowMessenger_ = BMessenger(window_);
    window_->Lock();
    if (!window_->SetDirectory(StartDirectory(directory)))
        window_->SetDirectory("/");
    window_->Unlock();
}

BFilePanel::~BFilePanel() {
    CloseWindow();
}

void BFilePanel::CloseWindow() {
    // The window may be gone already when the application has quit. The
    // hooks read these members on the window's thread under its lock, so
    // they change under it too.
    if (!windowMessenger_.LockTarget())
        return;
    kits::FilePanelWindow* window = window_;
    window->DetachPanel();
    windowMessenger_ = BMessenger();
    window_ = nullptr;
    window->Quit();
}

bool BFilePanel::LockWindow() const {
    return windowMessenger_.LockTarget();
}

void BFilePanel::Show() {
    if (!LockWindow())
        return;
    window_->ShowPanel();
    window_->Unlock();
}

void BFilePanel::Hide() {
    if (!LockWindow())
        return;
    window_->HidePanel();
    window_->Unlock();
}

bool BFilePanel::IsShowing() const {
    if (!LockWindow())
        return false;
    const bool showing = !window_->IsHidden();
    window_->Unlock();
    return showing;
}

void BFilePanel::WasHidden() {}

void BFilePanel::SelectionChanged() {}

void BFilePanel::SendMessage(const BMessenger* target, BMessage* message) {
    if (target != nullptr && message != nullptr)
        target->SendMessage(message);
}

BWindow* BFilePanel::Window() const {
    return window_;
}

BMessenger BFilePanel::Messenger() const {
    if (!LockWindow())
        return BMessenger();
    const BMessenger target = window_->Target();
    window_->Unlock();
    return target;
}

BRefFilter* BFilePanel::RefFilter() const {
    if (!LockWindow())
        return nullptr;
    BRefFilter* filter = window_->Filter();
    window_->Unlock();
    return filter;
}

file_panel_mode BFilePanel::PanelMode() const {
    return window_ != nullptr ? window_->Mode() : B_OPEN_PANEL;
}

bool BFilePanel::HidesWhenDone() const {
    if (!LockWindow())
        return false;
    const bool hides = window_->HidesWhenDone();
    window_->Unlock();
    return hides;
}

void BFilePanel::GetPanelDirectory(entry_ref* ref) const {
    if (ref == nullptr || !LockWindow())
        return;
    get_ref_for_path(window_->Directory().c_str(), ref);
    window_->Unlock();
}

void BFilePanel::SetPanelDirectory(const char* path) {
    if (path == nullptr || !LockWindow())
        return;
    window_->SetDirectory(path);
    window_->Unlock();
}

void BFilePanel::SetPanelDirectory(const entry_ref* ref) {
    std::string path;
    if (ref != nullptr && resolve_entry_ref(*ref, &path) == B_OK)
        SetPanelDirectory(path.c_str());
}

void BFilePanel::SetPanelDirectory(const BEntry* entry) {
    if (entry != nullptr && entry->InitCheck() == B_OK)
        SetPanelDirectory(entry->EntryPath().c_str());
}

void BFilePanel::SetPanelDirectory(const BDirectory* dir) {
    if (dir != nullptr && dir->InitCheck() == B_OK)
        SetPanelDirectory(dir->NodePath());
}

void BFilePanel::SetTarget(BMessenger target) {
    if (!LockWindow())
        return;
    window_->SetTarget(target);
    window_->Unlock();
}

void BFilePanel::SetMessage(BMessage* message) {
    if (!LockWindow())
        return;
    window_->SetPanelMessage(message);
    window_->Unlock();
}

void BFilePanel::SetRefFilter(BRefFilter* filter) {
    if (!LockWindow())
        return;
    window_->SetFilter(filter);
    window_->Unlock();
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label) {
    if (!LockWindow())
        return;
    window_->SetButtonLabel(button, label);
    window_->Unlock();
}

void BFilePanel::SetHideWhenDone(bool hide) {
    if (!LockWindow())
        return;
    window_->SetHidesWhenDone(hide);
    window_->Unlock();
}

void BFilePanel::Refresh() {
    if (!LockWindow())
        return;
    window_->Reload();
    window_->Unlock();
}

void BFilePanel::Rewind() {
    nextSelected_ = 0;
}

status_t BFilePanel::GetNextSelectedRef(entry_ref* ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (!LockWindow())
        return B_ENTRY_NOT_FOUND;
    const std::vector<entry_ref> refs = window_->SelectedRefs();
    window_->Unlock();
    if (nextSelected_ < 0 || static_cast<size_t>(nextSelected_) >= refs.size())
        return B_ENTRY_NOT_FOUND;
    *ref = refs[static_cast<size_t>(nextSelected_++)];
    return B_OK;
}
