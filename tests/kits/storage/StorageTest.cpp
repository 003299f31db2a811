#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kits/storage/Directory.h"
#include "kits/storage/Entry.h"
#include "kits/storage/EntryType.h"
#include "kits/storage/File.h"
#include "kits/storage/FindDirectory.h"
#include "kits/storage/Node.h"
#include "kits/storage/Path.h"
#include "kits/support/String.h"
#include "testing/TestSupport.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A temporary tree:  root/dir/song.MP3, root/dir/sub/, root/file.txt,
// root/link-to-dir -> dir, root/link-to-file -> file.txt.
class StorageTree : public ::testing::Test {
protected:
    void SetUp() override {
        char resolved[4096];
        ASSERT_NE(realpath(temp.Path().c_str(), resolved), nullptr);
        root = resolved;
        ASSERT_EQ(mkdir((root + "/dir").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/dir/sub").c_str(), 0755), 0);
        WriteText(root + "/dir/song.MP3", "ID3");
        WriteText(root + "/file.txt", "hello");
        ASSERT_EQ(symlink("dir", (root + "/link-to-dir").c_str()), 0);
        ASSERT_EQ(symlink(root.c_str(), (root + "/dir/back").c_str()), 0);
        ASSERT_EQ(symlink("file.txt", (root + "/link-to-file").c_str()), 0);
    }

    testing_support::TempDir temp;
    std::string root;
};

TEST_F(StorageTree, PathNormalisationAndLeaf) {
    struct Case {
        std::string path;
        const char* leaf;
        bool normalize;
        status_t status;
        std::string expected; // with "@" standing for the tree's root
        std::string expectedLeaf;
    };
    const Case cases[] = {
        {"@/dir/song.MP3", nullptr, false, B_OK, "@/dir/song.MP3", "song.MP3"},
        {"@/dir", "sub", false, B_OK, "@/dir/sub", "sub"},
        {"@/dir/./sub", nullptr, false, B_OK, "@/dir/sub", "sub"}, // "." forces it
        {"@/dir/sub/..", nullptr, false, B_OK, "@/dir", "dir"},
        {"@//dir//sub/", nullptr, false, B_OK, "@/dir/sub", "sub"},
        {"@/link-to-dir/sub", nullptr, true, B_OK, "@/dir/sub",
         "sub"}, // links in the directory part
        {"@/link-to-file", nullptr, true, B_OK, "@/link-to-file", "link-to-file"}, // leaf kept
        {"@/dir/not-yet", nullptr, true, B_OK, "@/dir/not-yet", "not-yet"},
        {"@/missing/x", nullptr, true, B_ENTRY_NOT_FOUND, "", ""},
        {"@/missing/x", nullptr, false, B_OK, "@/missing/x", "x"}, // not checked on disk
        {"@/dir", "/abs", false, B_BAD_VALUE, "", ""},
        {"", nullptr, false, B_BAD_VALUE, "", ""},
        {"/", nullptr, false, B_OK, "/", ""},
    };
    auto expand = [&](std::string text) {
        if (!text.empty() && text[0] == '@')
            text = root + text.substr(1);
        return text;
    };
    for (const Case& c : cases) {
        BPath path;
        EXPECT_EQ(path.SetTo(expand(c.path).c_str(), c.leaf, c.normalize), c.status) << c.path;
        if (c.status != B_OK) {
            EXPECT_EQ(path.Path(), nullptr);
            continue;
        }
        EXPECT_STREQ(path.Path(), expand(c.expected).c_str()) << c.path;
        EXPECT_STREQ(path.Leaf(), c.expectedLeaf.c_str()) << c.path;
    }

    BPath path((root + "/dir").c_str());
    ASSERT_EQ(path.Append("sub/../song.MP3"), B_OK);
    EXPECT_STREQ(path.Path(), (root + "/dir/song.MP3").c_str());
    BPath parent;
    ASSERT_EQ(path.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), (root + "/dir").c_str());
    EXPECT_EQ(BPath("/").GetParent(&parent), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageTree, EntriesWithAndWithoutFollowingLinks) {
    BEntry link((root + "/link-to-dir").c_str(), false);
    ASSERT_EQ(link.InitCheck(), B_OK);
    EXPECT_TRUE(link.IsSymLink());
    EXPECT_FALSE(link.IsDirectory());
    BEntry target((root + "/link-to-dir").c_str(), true);
    EXPECT_TRUE(target.IsDirectory());
    BPath path;
    ASSERT_EQ(target.GetPath(&path), B_OK);
    EXPECT_STREQ(path.Path(), (root + "/dir").c_str());

    BEntry missing((root + "/dir/none").c_str());
    EXPECT_EQ(missing.InitCheck(), B_OK);
    EXPECT_FALSE(missing.Exists());
    EXPECT_NE(BEntry((root + "/none/none").c_str()).InitCheck(), B_OK);

    // A reference survives a message-style copy and resolves back.
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((root + "/link-to-file").c_str(), &ref), B_OK);
    EXPECT_STREQ(ref.name, "link-to-file");
    const entry_ref copy = ref;
    BEntry fromRef(&copy, true);
    ASSERT_EQ(fromRef.GetPath(&path), B_OK);
    EXPECT_STREQ(path.Path(), (root + "/file.txt").c_str());
    off_t size = 0;
    EXPECT_EQ(fromRef.GetSize(&size), B_OK);
    EXPECT_EQ(size, 5);

    // A reference without its hidden path resolves through the directories met.
    entry_ref bare(ref.device, ref.directory, "file.txt");
    EXPECT_EQ(BPath(&bare).InitCheck(), B_OK);
    EXPECT_STREQ(BPath(&bare).Path(), (root + "/file.txt").c_str());
}

TEST_F(StorageTree, StatOfAnEntryInADirectory) {
    BDirectory dir(root.c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    struct Case {
        const char* path;
        bool traverse;
        status_t status;
        mode_t type;
    };
    const Case cases[] = {
        {"file.txt", false, B_OK, S_IFREG},     {"link-to-file", false, B_OK, S_IFLNK},
        {"link-to-file", true, B_OK, S_IFREG},  {"link-to-dir", true, B_OK, S_IFDIR},
        {"dir/song.MP3", false, B_OK, S_IFREG}, {"none", true, B_ENTRY_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        struct stat st;
        ASSERT_EQ(dir.GetStatFor(c.path, &st, c.traverse), c.status) << c.path;
        if (c.status == B_OK) {
            EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.path << " " << c.traverse;
        }
    }
    struct stat st;
    ASSERT_EQ(dir.GetStatFor((root + "/file.txt").c_str(), &st), B_OK);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(dir.GetStatFor("", &st), B_BAD_VALUE);
    EXPECT_EQ(BDirectory().GetStatFor("file.txt", &st), B_NO_INIT);
}

TEST_F(StorageTree, DirectoryListings) {
    BDirectory dir(root.c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    EXPECT_EQ(dir.CountEntries(), 4);
    EXPECT_STREQ(BPath(&dir).Leaf(), BPath(root.c_str()).Leaf());

    // Raw entries include "." and "..", with device and inode.
    std::set<std::string> names;
    node_ref subdirectory;
    BDirent dirent;
    while (dir.GetNextDirents(&dirent, sizeof dirent, 1) == 1) {
        names.insert(dirent.d_name);
        struct stat st;
        ASSERT_EQ(lstat((root + "/" + dirent.d_name).c_str(), &st), 0) << dirent.d_name;
        EXPECT_EQ(dirent.d_ino, st.st_ino) << dirent.d_name;
        EXPECT_EQ(dirent.d_dev, st.st_dev) << dirent.d_name;
        if (std::string(dirent.d_name) == "dir")
            subdirectory = node_ref(dirent.d_dev, dirent.d_ino);
    }
    EXPECT_EQ(names,
              (std::set<std::string>{".", "..", "dir", "file.txt", "link-to-dir", "link-to-file"}));
    EXPECT_EQ(dir.GetNextDirents(&dirent, sizeof dirent - 1, 1), B_BAD_VALUE);

    // A node_ref from a listing opens the subdirectory.
    BDirectory sub(&subdirectory);
    ASSERT_EQ(sub.InitCheck(), B_OK);
    EXPECT_STREQ(BPath(&sub).Path(), (root + "/dir").c_str());

    // GetNextEntry skips "." and ".."; with traverse, links become targets.
    ASSERT_EQ(dir.Rewind(), B_OK);
    std::set<std::string> followed;
    BEntry entry;
    while (dir.GetNextEntry(&entry, true) == B_OK) {
        BPath path;
        entry.GetPath(&path);
        followed.insert(std::string(path.Leaf()) + (entry.IsDirectory() ? "/" : ""));
        EXPECT_FALSE(entry.IsSymLink());
    }
    EXPECT_EQ(followed, (std::set<std::string>{"dir/", "file.txt"})); // links gave their targets
    ASSERT_EQ(dir.Rewind(), B_OK);
    int links = 0;
    while (dir.GetNextEntry(&entry, false) == B_OK)
        links += entry.IsSymLink() ? 1 : 0;
    EXPECT_EQ(links, 2);

    EXPECT_EQ(BDirectory((root + "/file.txt").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
    EXPECT_EQ(BDirectory((root + "/none").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageTree, FileOpenModes) {
    const std::string path = root + "/out.txt";
    EXPECT_EQ(BFile(path.c_str(), B_READ_ONLY).InitCheck(), B_ENTRY_NOT_FOUND);
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(file.InitCheck(), B_OK);
        EXPECT_EQ(file.Write("12345", 5), 5);
    }
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
        ASSERT_EQ(file.InitCheck(), B_OK);
        EXPECT_EQ(file.Write("678", 3), 3);
    }
    EXPECT_EQ(ReadText(path), "12345678");
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_ERASE_FILE);
        ASSERT_EQ(file.InitCheck(), B_OK);
        off_t size = -1;
        EXPECT_EQ(file.GetSize(&size), B_OK);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(file.Write("ab", 2), 2);
    }
    EXPECT_EQ(ReadText(path), "ab");
    EXPECT_EQ(BFile(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS).InitCheck(),
              B_FILE_EXISTS);

    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
    BFile reader(&ref, B_READ_ONLY);
    ASSERT_EQ(reader.InitCheck(), B_OK);
    char buffer[8];
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 2);
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
    EXPECT_LT(reader.Write("x", 1), 0);

    const std::string secret = root + "/secret";
    BFile privateFile(secret.c_str(), B_WRITE_ONLY | B_CREATE_FILE, 0600);
    ASSERT_EQ(privateFile.InitCheck(), B_OK);
    struct stat st;
    ASSERT_EQ(stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(BFile(root.c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
}

// A FIFO in a file's place would hold an open() until someone opens its
// other end; it is refused at once in every mode, as a directory is.
TEST_F(StorageTree, OnlyARegularFileIsOpened) {
    const std::string fifo = root + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const uint32 modes[] = {B_READ_ONLY, B_WRITE_ONLY, B_READ_WRITE,
                            B_WRITE_ONLY | B_CREATE_FILE | B_OPEN_AT_END};
    for (const uint32 mode : modes) {
        std::atomic<bool> opened{false};
        status_t status = B_OK;
        std::thread opener([&] {
            status = BFile(fifo.c_str(), mode).InitCheck();
            opened = true;
        });
        if (!testing_support::WaitFor([&] { return opened.load(); })) {
            // Release the blocked open by opening the other end.
            const int other = open(fifo.c_str(), O_RDWR);
            opener.join();
            close(other);
            ADD_FAILURE() << "the open of a FIFO waited, mode " << mode;
            continue;
        }
        opener.join();
        EXPECT_NE(status, B_OK) << mode;
    }
    EXPECT_EQ(BFile(fifo.c_str(), B_READ_ONLY).InitCheck(), B_BAD_TYPE);
    EXPECT_EQ(BFile("/dev/null", B_READ_ONLY).InitCheck(), B_BAD_TYPE);
    EXPECT_EQ(BFile((root + "/file.txt").c_str(), B_READ_WRITE).InitCheck(), B_OK);
}

TEST_F(StorageTree, EntryTypes) {
    struct Case {
        std::string path;
        const char* type;
    };
    const Case cases[] = {
        {root + "/dir", "application/x-vnd.Be-directory"},
        {root + "/dir/song.MP3", "audio/x-mpeg"},
        {root + "/file.txt", "application/octet-stream"},
        {root + "/link-to-dir", "application/x-vnd.Be-symlink"},
        {"/", "application/x-vnd.Be-volume"},
    };
    for (const Case& c : cases) {
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(c.path.c_str(), &ref), B_OK) << c.path;
        BString type;
        ASSERT_EQ(get_entry_type(ref, &type), B_OK) << c.path;
        EXPECT_EQ(type, c.type) << c.path;
    }
}

TEST(FindDirectory, XdgDirectoriesFollowTheirVariables) {
    struct Case {
        directory_which which;
        const char* variable;
        const char* belowHome;
    };
    const Case cases[] = {
        {B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", "/.config"},
        {B_USER_CACHE_DIRECTORY, "XDG_CACHE_HOME", "/.cache"},
        {B_USER_STATE_DIRECTORY, "XDG_STATE_HOME", "/.local/state"},
        {B_USER_DATA_DIRECTORY, "XDG_DATA_HOME", "/.local/share"},
    };
    for (const Case& c : cases) {
        testing_support::TempDir temp;
        const char* savedValue = std::getenv(c.variable);
        const std::string saved = savedValue != nullptr ? savedValue : "";
        const std::string named = temp / "named";

        setenv(c.variable, named.c_str(), 1);
        BPath path;
        ASSERT_EQ(find_directory(c.which, &path, true), B_OK) << c.variable;
        EXPECT_STREQ(path.Path(), named.c_str());
        struct stat st;
        EXPECT_EQ(stat(named.c_str(), &st), 0) << c.variable;

        for (const char* ignored : {"", "relative/dir"}) {
            setenv(c.variable, ignored, 1);
            ASSERT_EQ(find_directory(c.which, &path), B_OK);
            EXPECT_EQ(std::string(path.Path()), std::string(std::getenv("HOME")) + c.belowHome)
                << c.variable << "=" << ignored;
        }

        if (savedValue != nullptr)
            setenv(c.variable, saved.c_str(), 1);
        else
            unsetenv(c.variable);
    }
}

} // namespace
