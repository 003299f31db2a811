#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kits/storage/Path.h"
#include "settings/PreferencesFile.h"

class SettingsCommands;

// The user's settings, kept in "Quaver.prefs" in the user's settings directory.
// Getters return pointers to the stored texts. A setter or a re-read publishes
// a fresh buffer and keeps the replaced ones alive, so a pointer handed out
// earlier keeps pointing at a whole, unchanged text. Every method may run on
// any thread; setters and re-reads take a lock, getters never wait. A text
// longer than its field holds is cut to the field's capacity.
class Preferences {
public:
    // Capacities of the text fields, terminating zero included.
    static constexpr size_t kTextCapacity = 100;
    static constexpr size_t kPathCapacity = 1024;
    static constexpr size_t kHotlistCapacity = 4096;
    static constexpr unsigned short kDefaultDirectoryPort = 8875;

    // commands hears of every save; null for nobody. It must outlive the
    // store.
    explicit Preferences(SettingsCommands* commands);
    ~Preferences();

    // Reads the settings file; false when it could not be opened.
    bool InitPreferences();
    // After InitPreferences: the line that says why a settings file that is
    // there (anything but a regular file included) could not be read; empty
    // when it was read or there was none. Any thread.
    std::string ReadProblem();
    // Writes the settings file (atomically, through a temporary file), then
    // tells the commands SettingsSaved in every case: the values hold for this run
    // even when they could not be written. B_OK, or why the file could not
    // be written (the old file is then left as it was).
    status_t SaveFile();
    // Writes the settings file and tells nobody: for a change that is not
    // the form's, such as the hotlist's. Returns as SaveFile.
    status_t WriteFile();

    void SetUser(const char* text);
    void SetPassword(const char* text);
    void SetPort(const char* text);
    void SetConnection(const char* text); // an empty text keeps the stored code
    void SetEmail(const char* text);
    void SetShareDir(const char* text);
    void SetDownloadPath(const char* text);
    void SetServer(const char* text); // directory server, "host" or "host:port"
    void SetIndex(const char* text);  // index server "host:port", empty for none
    // The names whose coming and going the user follows. Names that the file
    // could not hold (empty, with a space, comma, double quote or control
    // character) and repeats are left out; a list longer than the field
    // holds loses its last names.
    void SetHotlist(const std::vector<std::string>& names);
    // Uploads served at once, 0 to kMaxUploadSlots (0: none); cut to that range.
    void SetUploadSlots(int slots);
    // KB/s that all uploads together, and all downloads together, may take;
    // 0 for no limit; cut to kMaxRateLimit.
    void SetUploadLimit(uint32_t kilobytesPerSecond);
    void SetDownloadLimit(uint32_t kilobytesPerSecond);
    // The transfers' switches, all on unless turned off: a window for each
    // transfer, the Transfers list opening at a run's first transfer,
    // desktop notes of downloads that end.
    void SetTransferWindows(bool on);
    void SetOpenTransfersList(bool on);
    void SetTransferNotices(bool on);
    // The user's list of servers and which of them (an index into it) the
    // SERVER and INDEX settings name, -1 for none. Entries without a name or
    // an address, with a name too long or the name of an earlier entry are
    // left out, and the list is cut to kMaxServers; chosen follows its
    // entry or becomes -1. Leaves SERVER and INDEX as they are.
    void SetServerList(const std::vector<ServerEntry>& servers, int chosen);
    // Makes the list's entry index the server Connect uses: a directory
    // server becomes SERVER (and INDEX is emptied), an index server INDEX.
    // False, changing nothing, for an index outside the list.
    bool UseServer(int index);

    const char* GetUser() const;
    const char* GetPassword() const;
    const char* GetPort() const;
    // The data port as a number, read once from the text when it is set:
    // 0 (firewalled: no listener) for "0", an empty text or anything that
    // is not a port from 1 to 65535.
    int GetDataPort() const;
    const char* GetConnection() const;
    const char* GetEmail() const;
    const char* GetShareDir() const; // null when no share directory is set
    const char* GetDownloadPath() const;
    const char* GetConnectionText() const;
    const char* GetServer() const; // "localhost" when unset
    const char* GetIndex() const;
    std::vector<std::string> GetHotlist() const;
    int GetUploadSlots() const;
    uint32_t GetUploadLimit() const;
    // Whether conversations are written to files (KEEPCHATS is not "no").
    bool KeepsConversations() const { return keepConversations.load(); }
    void SetKeepsConversations(bool keep) { keepConversations.store(keep); }
    uint32_t GetDownloadLimit() const;
    bool GetTransferWindows() const { return transferWindows.load(); }
    bool GetOpenTransfersList() const { return openTransfersList.load(); }
    bool GetTransferNotices() const { return transferNotices.load(); }
    // The list and its chosen entry as SetServerList and UseServer left
    // them; these two take a short lock.
    std::vector<ServerEntry> GetServerList() const;
    int GetChosenServer() const;

    // Host and port of the directory server setting (port 8875 when none given;
    // port 0, which no connect accepts, when the setting's port is not a number
    // from 1 to 65535). host is cut to hostSize bytes with its terminating zero.
    void GetServerHostPort(char* host, size_t hostSize, unsigned short* port) const;

private:
    // A text setting: its current buffer, replaced whole on every change.
    struct Field {
        explicit Field(size_t capacity) : capacity(capacity) {}
        std::atomic<const char*> text{nullptr};
        const size_t capacity;
    };

    // Copies text, cut to field's capacity, into a fresh buffer and makes it
    // the field's current text. Takes writeLock.
    void Publish(Field& field, std::string_view text);
    // The buffer for a new text; it lives as long as the store. writeLock held.
    const char* Keep(std::string_view text);
    // Empties every text field.
    void Clear();

    SettingsCommands* commands;
    Field user{kTextCapacity};
    Field password{kTextCapacity};
    Field port{kTextCapacity};
    std::atomic<int> dataPort{0};
    std::atomic<int> uploadSlots{4};
    std::atomic<bool> keepConversations{true};
    std::atomic<uint32_t> uploadLimit{0};
    std::atomic<uint32_t> downloadLimit{0};
    std::atomic<bool> transferWindows{true};
    std::atomic<bool> openTransfersList{true};
    std::atomic<bool> transferNotices{true};
    Field connection{kTextCapacity};
    Field email{kTextCapacity};
    Field downloadPath{kPathCapacity};
    Field server{kTextCapacity};
    Field index{kTextCapacity};
    Field hotlist{kHotlistCapacity};
    // The share directory's path text; null while no share directory is set.
    std::atomic<const char*> shareDir{nullptr};
    std::mutex writeLock;
    mutable std::mutex listLock;
    std::vector<ServerEntry> serverList;
    int chosenServer = -1;
    // writeLock guards it.
    std::string readProblem;
    std::vector<std::unique_ptr<char[]>> buffers;
};
