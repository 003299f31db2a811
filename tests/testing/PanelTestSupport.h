#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/interface/ListView.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"
#include "kits/storage/Entry.h"
#include "kits/storage/Path.h"
#include "kits/tracker/FilePanel.h"
#include "kits/tracker/PanelEntryItem.h"
#include "testing/MessageLog.h"
#include "testing/TestSupport.h"

namespace prefs_test {

// The path a ref names, "" when it does not resolve.
inline std::string PathOf(const entry_ref& ref) {
    BEntry entry(&ref);
    BPath path;
    return entry.GetPath(&path) == B_OK ? path.Path() : "";
}

// Keeps a copy of every message it receives.
class MessageLog : public testing_support::MessageLog {
public:
    // The path of the index-th "refs" entry of the latest message with what,
    // or "" when there is none.
    std::string LatestRefPath(uint32 what, int32 index = 0) {
        const std::vector<BMessage> messages = Received(what);
        if (messages.empty())
            return "";
        entry_ref ref;
        if (messages.back().FindRef("refs", index, &ref) != B_OK)
            return "";
        return PathOf(ref);
    }
};

inline void MakeFile(const std::string& path) {
    std::ofstream(path) << "x";
}

// The canonical form of path (the temporary directory may sit behind a link).
inline std::string Canonical(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

// The names a panel's list shows, in order. Locks window.
inline std::vector<std::string> ListedNames(BWindow* window) {
    std::vector<std::string> names;
    if (!window->Lock())
        return names;
    auto* list = dynamic_cast<BListView*>(window->FindView("file list"));
    for (int32 i = 0; list != nullptr && i < list->CountItems(); i++)
        names.push_back(static_cast<kits::PanelEntryItem*>(list->ItemAt(i))->Name());
    window->Unlock();
    return names;
}

// The row of a panel's list that shows name, or -1. Locks window.
inline int32 RowOf(BWindow* window, const std::string& name) {
    const std::vector<std::string> names = ListedNames(window);
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i] == name)
            return static_cast<int32>(i);
    }
    return -1;
}

// A directory tree to browse and a log that stands in for the panel's target:
//   Albums/  Music/Live/  ToMusic -> Music  .cache/  song.mp3  notes.txt
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = new MessageLog;
        log->Run();
        target = BMessenger(log);
        root = Canonical(tmp.Path().string());
        namespace fs = std::filesystem;
        fs::create_directory(root + "/Albums");
        fs::create_directories(root + "/Music/Live");
        fs::create_directory_symlink(root + "/Music", root + "/ToMusic");
        fs::create_directory(root + "/.cache");
        MakeFile(root + "/song.mp3");
        MakeFile(root + "/notes.txt");
    }

    void TearDown() override {
        log->Lock();
        log->Quit();
    }

    static std::string PanelDirectory(BFilePanel& panel) {
        entry_ref ref;
        panel.GetPanelDirectory(&ref);
        return PathOf(ref);
    }

    template <typename T> static T* View(BFilePanel& panel, const char* name) {
        panel.Window()->Lock();
        T* view = dynamic_cast<T*>(panel.Window()->FindView(name));
        panel.Window()->Unlock();
        return view;
    }

    testing_support::TempDir tmp;
    std::string root;
    MessageLog* log = nullptr;
    BMessenger target;
};

} // namespace prefs_test
