#pragma once

#include <string>

#include "kits/interface/ListItem.h"
#include "kits/storage/Entry.h"

namespace kits {

// One row of a file panel's list: a small glyph for the kind of entry, the
// entry's name and, at the right, the kind in words.
class PanelEntryItem : public BListItem {
public:
    enum Kind { Folder, Volume, FolderLink, Link, Audio, File };

    // path is the entry's absolute path; target, for a link that leads to
    // a directory, that directory's path (else empty).
    PanelEntryItem(const entry_ref& ref, std::string name, std::string path, Kind kind,
                   std::string target = std::string());
    ~PanelEntryItem() override;

    // Runs on the renderer's thread with the window locked.
    void DrawItem(BView* owner, BRect frame, bool complete = false) override;
    void Update(BView* owner, const BFont* font) override;

    const entry_ref& Ref() const { return ref_; }
    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    Kind EntryKind() const { return kind_; }
    // True for a directory, a volume, or a link that leads to a directory.
    bool LeadsToDirectory() const {
        return kind_ == Folder || kind_ == Volume || kind_ == FolderLink;
    }
    // The directory that entering the row shows.
    const std::string& DirectoryToEnter() const { return kind_ == FolderLink ? target_ : path_; }
    const char* KindText() const;

private:
    void DrawGlyph(BView* owner, BRect box) const;

    entry_ref ref_;
    std::string name_;
    std::string path_;
    Kind kind_;
    std::string target_;
    float baselineOffset_ = 14;
};

} // namespace kits
