#include "settings/Preferences.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "kits/storage/FindDirectory.h"
#include "kits/storage/Path.h"
#include "settings/HostPort.h"
#include "settings/PreferencesFile.h"
#include "settings/SettingsCommands.h"
#include "settings/SettingsMessages.h"

namespace {

constexpr const char* kFileName = "Quaver.prefs";
// Written first and renamed over the settings file once it is complete.
constexpr const char* kTemporaryName = "Quaver.prefs.tmp";
// The settings file is a few hundred bytes; anything past this is not read.
constexpr off_t kMaxFileSize = 1 << 20;
constexpr const char* kDefaultServer = "localhost";

// A save creates the settings directory (owner only) when the account has
// none yet, as a fresh Linux account may not; reading never creates it.
status_t SettingsPath(const char* leaf, BPath* path, bool create = false) {
    BPath directory;
    const status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, &directory, create);
    if (status != B_OK)
        return status;
    return path->SetTo(directory.Path(), leaf);
}

// The file's whole text; false when it cannot be opened or read. A file
// that is there but could not be opened leaves why in problem.
bool ReadSettingsFile(std::string* text, std::string* problem) {
    BPath path;
    if (SettingsPath(kFileName, &path) != B_OK)
        return false;
    BFile file(path.Path(), B_READ_ONLY);
    if (const status_t status = file.InitCheck(); status != B_OK) {
        if (status != B_ENTRY_NOT_FOUND)
            *problem =
                std::string("Could Not Read The Settings File ") + path.Path() + ": " +
                (status == B_BAD_TYPE ? "It Is Not A Regular File" : strerror_status(status));
        return false;
    }
    off_t size = 0;
    if (file.GetSize(&size) != B_OK)
        size = 0;
    text->assign(static_cast<size_t>(std::min(size, kMaxFileSize)), '\0');
    size_t filled = 0;
    while (filled < text->size()) {
        const ssize_t got = file.Read(text->data() + filled, text->size() - filled);
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    text->resize(filled);
    return true;
}

// Writes text to a temporary file beside the settings file, owner read and
// write only, and renames it over the settings file. On any failure the old
// file stays as it was and the temporary file is removed.
status_t WriteSettingsFile(const std::string& text) {
    BPath finalPath;
    BPath temporaryPath;
    status_t status = SettingsPath(kFileName, &finalPath, true);
    if (status == B_OK)
        status = SettingsPath(kTemporaryName, &temporaryPath);
    if (status != B_OK)
        return status;
    {
        BFile file(temporaryPath.Path(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, 0600);
        status = file.InitCheck();
        if (status != B_OK)
            return status;
        // A file left by an earlier failed save keeps its old permissions.
        status = file.SetPermissions(0600);
        if (status == B_OK) {
            const ssize_t written = file.Write(text.data(), text.size());
            if (written < 0 || static_cast<size_t>(written) != text.size())
                status = written < 0 ? static_cast<status_t>(written) : B_ERROR;
        }
        if (status == B_OK)
            status = file.Sync();
    }
    BEntry temporary(temporaryPath.Path());
    if (status == B_OK)
        status = temporary.Rename(finalPath.Path(), true);
    if (status != B_OK)
        temporary.Remove();
    return status;
}

} // namespace

Preferences::Preferences(SettingsCommands* commands) : commands(commands) {
    Clear();
}

Preferences::~Preferences() = default;

bool Preferences::InitPreferences() {
    std::string text;
    std::string problem;
    const bool read = ReadSettingsFile(&text, &problem);
    {
        std::lock_guard<std::mutex> hold(writeLock);
        readProblem = problem;
    }
    if (!read) {
        Clear();
        return false;
    }
    const SettingsValues values = ParseSettingsFile(text);
    Publish(user, values.user);
    Publish(password, values.password);
    Publish(port, values.port);
    Publish(connection, values.connection);
    Publish(email, values.email);
    Publish(downloadPath, values.downloadPath);
    Publish(server, values.server);
    Publish(index, values.index);
    SetHotlist(ParseHotlist(values.hotlist));
    uploadSlots.store(UploadSlotsNumber(values.uploads));
    uploadLimit.store(RateLimitNumber(values.upLimit));
    downloadLimit.store(RateLimitNumber(values.downLimit));
    keepConversations.store(values.keepChats != "no");
    transferWindows.store(SwitchIsOn(values.transferWindows));
    openTransfersList.store(SwitchIsOn(values.openTransfers));
    transferNotices.store(SwitchIsOn(values.notify));
    std::vector<ServerEntry> servers;
    for (const std::string& text : values.servers) {
        if (std::optional<ServerEntry> entry = ParseServerEntry(text))
            servers.push_back(std::move(*entry));
    }
    const std::optional<unsigned short> number = ParsePort(values.connectTo);
    const int chosen = number && *number <= servers.size() ? *number - 1 : -1;
    SetServerList(servers, chosen);
    // The chosen entry is what Connect uses, whatever SERVER and INDEX say.
    UseServer(GetChosenServer());
    // Through its setter, so that reading keeps the capacity setting does.
    SetShareDir(values.shareDir.c_str());
    return true;
}

std::string Preferences::ReadProblem() {
    std::lock_guard<std::mutex> hold(writeLock);
    return readProblem;
}

status_t Preferences::SaveFile() {
    const status_t status = WriteFile();
    if (commands != nullptr)
        commands->SettingsSaved();
    return status;
}

status_t Preferences::WriteFile() {
    SettingsValues values;
    values.user = GetUser();
    values.password = GetPassword();
    values.port = GetPort();
    values.connection = GetConnection();
    values.email = GetEmail();
    const char* share = GetShareDir();
    values.shareDir = share != nullptr ? share : "";
    values.downloadPath = GetDownloadPath();
    values.server = server.text.load();
    values.index = GetIndex();
    values.hotlist = hotlist.text.load();
    if (GetUploadSlots() != kDefaultUploadSlots)
        values.uploads = std::to_string(GetUploadSlots());
    if (GetUploadLimit() != 0)
        values.upLimit = std::to_string(GetUploadLimit());
    if (GetDownloadLimit() != 0)
        values.downLimit = std::to_string(GetDownloadLimit());
    if (!KeepsConversations())
        values.keepChats = "no";
    if (!GetTransferWindows())
        values.transferWindows = "0";
    if (!GetOpenTransfersList())
        values.openTransfers = "0";
    if (!GetTransferNotices())
        values.notify = "0";
    {
        std::lock_guard<std::mutex> hold(listLock);
        for (const ServerEntry& entry : serverList)
            values.servers.push_back(FormatServerEntry(entry));
        if (chosenServer >= 0)
            values.connectTo = std::to_string(chosenServer + 1);
    }
    return WriteSettingsFile(FormatSettingsFile(values));
}

void Preferences::SetUser(const char* text) {
    Publish(user, text != nullptr ? text : "");
}

void Preferences::SetPassword(const char* text) {
    Publish(password, text != nullptr ? text : "");
}

void Preferences::SetPort(const char* text) {
    Publish(port, text != nullptr ? text : "");
}

void Preferences::SetConnection(const char* text) {
    if (text == nullptr || text[0] == '\0')
        return;
    Publish(connection, text);
}

void Preferences::SetEmail(const char* text) {
    Publish(email, text != nullptr ? text : "");
}

void Preferences::SetShareDir(const char* text) {
    BPath path;
    if (text == nullptr || text[0] == '\0' || path.SetTo(text, nullptr, false) != B_OK) {
        shareDir.store(nullptr);
        return;
    }
    std::lock_guard<std::mutex> lock(writeLock);
    shareDir.store(Keep(CutToCapacity(path.Path(), kPathCapacity)));
}

void Preferences::SetDownloadPath(const char* text) {
    Publish(downloadPath, text != nullptr ? text : "");
}

void Preferences::SetServer(const char* text) {
    Publish(server, text != nullptr ? text : "");
}

void Preferences::SetIndex(const char* text) {
    Publish(index, text != nullptr ? text : "");
}

void Preferences::SetHotlist(const std::vector<std::string>& names) {
    std::vector<std::string> usable;
    for (const std::string& name : names) {
        if (name.find(',') == std::string::npos)
            usable.push_back(name);
    }
    std::vector<std::string> kept = ParseHotlist(FormatHotlist(usable));
    // Whole names only: drop names from the end until the list fits.
    std::string text = FormatHotlist(kept);
    while (text.size() >= hotlist.capacity && !kept.empty()) {
        kept.pop_back();
        text = FormatHotlist(kept);
    }
    Publish(hotlist, text);
}

void Preferences::SetTransferWindows(bool on) {
    transferWindows.store(on);
}

void Preferences::SetOpenTransfersList(bool on) {
    openTransfersList.store(on);
}

void Preferences::SetTransferNotices(bool on) {
    transferNotices.store(on);
}

void Preferences::SetUploadSlots(int slots) {
    uploadSlots.store(std::clamp(slots, 0, kMaxUploadSlots));
}

void Preferences::SetServerList(const std::vector<ServerEntry>& servers, int chosen) {
    std::vector<ServerEntry> kept;
    int keptChosen = -1;
    for (size_t i = 0; i < servers.size() && kept.size() < kMaxServers; i++) {
        ServerEntry entry = servers[i];
        entry.address = std::string(CutToCapacity(entry.address, kTextCapacity));
        // What the file could not read back is not kept.
        if (!ParseServerEntry(FormatServerEntry(entry)) ||
            entry.address.find(' ') != std::string::npos ||
            entry.name.find('\n') != std::string::npos ||
            entry.address.find('\n') != std::string::npos)
            continue;
        const bool repeated = std::any_of(
            kept.begin(), kept.end(), [&](const ServerEntry& e) { return e.name == entry.name; });
        if (repeated)
            continue;
        if (static_cast<int>(i) == chosen)
            keptChosen = static_cast<int>(kept.size());
        kept.push_back(std::move(entry));
    }
    std::lock_guard<std::mutex> hold(listLock);
    serverList = std::move(kept);
    chosenServer = keptChosen;
}

bool Preferences::UseServer(int index) {
    ServerEntry entry;
    {
        std::lock_guard<std::mutex> hold(listLock);
        if (index < 0 || static_cast<size_t>(index) >= serverList.size())
            return false;
        entry = serverList[static_cast<size_t>(index)];
        chosenServer = index;
    }
    if (entry.kind == ServerKind::Index) {
        SetIndex(entry.address.c_str());
    } else {
        SetServer(entry.address.c_str());
        SetIndex("");
    }
    return true;
}

std::vector<ServerEntry> Preferences::GetServerList() const {
    std::lock_guard<std::mutex> hold(listLock);
    return serverList;
}

int Preferences::GetChosenServer() const {
    std::lock_guard<std::mutex> hold(listLock);
    return chosenServer;
}

void Preferences::SetUploadLimit(uint32_t kilobytesPerSecond) {
    uploadLimit.store(std::min(kilobytesPerSecond, kMaxRateLimit));
}

void Preferences::SetDownloadLimit(uint32_t kilobytesPerSecond) {
    downloadLimit.store(std::min(kilobytesPerSecond, kMaxRateLimit));
}

uint32_t Preferences::GetUploadLimit() const {
    return uploadLimit.load();
}

uint32_t Preferences::GetDownloadLimit() const {
    return downloadLimit.load();
}

int Preferences::GetUploadSlots() const {
    return uploadSlots.load();
}

const char* Preferences::GetUser() const {
    return user.text.load();
}

const char* Preferences::GetPassword() const {
    return password.text.load();
}

const char* Preferences::GetPort() const {
    return port.text.load();
}

int Preferences::GetDataPort() const {
    return dataPort.load();
}

const char* Preferences::GetConnection() const {
    return connection.text.load();
}

const char* Preferences::GetEmail() const {
    return email.text.load();
}

const char* Preferences::GetShareDir() const {
    return shareDir.load();
}

const char* Preferences::GetDownloadPath() const {
    return downloadPath.text.load();
}

const char* Preferences::GetConnectionText() const {
    return ConnectionSpeedText(GetConnection());
}

const char* Preferences::GetServer() const {
    const char* text = server.text.load();
    return text[0] != '\0' ? text : kDefaultServer;
}

const char* Preferences::GetIndex() const {
    return index.text.load();
}

std::vector<std::string> Preferences::GetHotlist() const {
    return ParseHotlist(hotlist.text.load());
}

void Preferences::GetServerHostPort(char* host, size_t hostSize, unsigned short* port) const {
    const std::string_view setting = GetServer();
    const std::optional<HostPort> parsed = ParseHostPort(setting, kDefaultDirectoryPort);
    const std::string hostText =
        parsed ? parsed->host : std::string(setting.substr(0, setting.rfind(':')));
    if (host != nullptr && hostSize > 0) {
        const std::string_view cut = CutToCapacity(hostText, hostSize);
        std::memcpy(host, cut.data(), cut.size());
        host[cut.size()] = '\0';
    }
    if (port != nullptr)
        *port = parsed ? parsed->port : 0;
}

void Preferences::Publish(Field& field, std::string_view text) {
    std::lock_guard<std::mutex> lock(writeLock);
    const std::string_view cut = CutToCapacity(text, field.capacity);
    field.text.store(Keep(cut));
    if (&field == &port)
        dataPort.store(DataPortNumber(cut));
}

const char* Preferences::Keep(std::string_view text) {
    auto buffer = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    std::memcpy(buffer.get(), text.data(), text.size());
    buffer[text.size()] = '\0';
    buffers.push_back(std::move(buffer));
    return buffers.back().get();
}

void Preferences::Clear() {
    for (Field* field :
         {&user, &password, &port, &connection, &email, &downloadPath, &server, &index, &hotlist})
        Publish(*field, "");
    uploadSlots.store(kDefaultUploadSlots);
    transferWindows.store(true);
    openTransfersList.store(true);
    transferNotices.store(true);
    keepConversations.store(true);
    uploadLimit.store(0);
    downloadLimit.store(0);
    std::lock_guard<std::mutex> hold(listLock);
    serverList.clear();
    chosenServer = -1;
}
