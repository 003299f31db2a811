#include "people/ConversationStore.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "kits/storage/FindDirectory.h"
#include "kits/storage/Path.h"

namespace {

namespace fs = std::filesystem;

std::string KeyOf(ConversationStore::Kind kind, std::string_view name) {
    return (kind == ConversationStore::Kind::User ? "u " : "c ") + std::string(name);
}

std::string RunStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[40] = "";
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(text, sizeof text, "--- %Y-%m-%d %H:%M ---", &local);
    return text;
}

// The file's lines after its first skip bytes, the first (cut) one left
// out when skip is not 0.
std::vector<std::string> LinesFrom(const std::string& path, uint64_t skip) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return lines;
    in.seekg(static_cast<std::streamoff>(skip));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!(first && skip > 0))
            lines.push_back(line);
        first = false;
    }
    return lines;
}

} // namespace

ConversationStore::ConversationStore(std::string folder, Limits limits)
    : folder(std::move(folder)), limits(limits) {}

ConversationStore::ConversationStore(std::string folder)
    : ConversationStore(std::move(folder), Limits{}) {}

std::string ConversationStore::DefaultFolder() {
    BPath data;
    if (find_directory(B_USER_DATA_DIRECTORY, &data) != B_OK || data.Path() == nullptr)
        return std::string();
    return std::string(data.Path()) + "/quaver/conversations";
}

std::string ConversationStore::FileNameFor(Kind kind, std::string_view name) {
    std::string file = kind == Kind::User ? "user-" : "channel-";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_') {
            file += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            file += '%';
            file += kHex[byte >> 4];
            file += kHex[byte & 0xf];
        }
    }
    // Long names keep a readable start and a hash of the whole: every file
    // name stays far below the system's limit.
    constexpr size_t kLongest = 160;
    if (file.size() > kLongest) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "-%016zx", std::hash<std::string_view>()(name));
        file = file.substr(0, kLongest) + hash;
    }
    return file + ".txt";
}

void ConversationStore::SetKeepFiles(bool keep) {
    std::lock_guard<std::mutex> hold(lock);
    keepFiles = keep;
}

ConversationStore::Conversation& ConversationStore::Find(const std::string& key) {
    auto found = conversations.find(key);
    if (found != conversations.end()) {
        uses.splice(uses.begin(), uses, found->second.use);
        return found->second;
    }
    while (!uses.empty() && conversations.size() >= limits.conversations) {
        conversations.erase(uses.back());
        uses.pop_back();
    }
    uses.push_front(key);
    Conversation& made = conversations[key];
    made.use = uses.begin();
    return made;
}

void ConversationStore::Append(Kind kind, std::string_view name, std::string_view line) {
    std::lock_guard<std::mutex> hold(lock);
    const std::string key = KeyOf(kind, name);
    const bool known = conversations.count(key) != 0;
    Conversation& conversation = Find(key);
    // A conversation taken up again goes on from what its file kept.
    if (!known && keepFiles && !folder.empty()) {
        for (std::string& kept : ReadTail(FileNameFor(kind, name))) {
            conversation.bytes += kept.size() + 1;
            conversation.lines.push_back(std::move(kept));
        }
    }
    conversation.lines.emplace_back(line);
    conversation.bytes += line.size() + 1;
    // Memory keeps no more of a conversation than its file does.
    while (conversation.lines.size() > limits.linesPerConversation ||
           (conversation.bytes > limits.fileBytes && conversation.lines.size() > 1)) {
        conversation.bytes -= conversation.lines.front().size() + 1;
        conversation.lines.pop_front();
    }
    if (!keepFiles || folder.empty())
        return;
    WriteLine(FileNameFor(kind, name), line, !conversation.written);
    conversation.written = true;
}

void ConversationStore::WriteLine(const std::string& file, std::string_view line, bool first) {
    const std::string path = folder + "/" + file;
    std::error_code error;
    if (!fs::exists(path, error) && filesMade.count(file) == 0) {
        if (filesMade.size() >= limits.filesPerRun)
            return;
        filesMade.insert(file);
    }
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        fs::permissions(folder, fs::perms::owner_all, error);
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        if (!out)
            return;
        if (first)
            out << RunStamp() << '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out << '\n';
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, error);
    const uintmax_t size = fs::file_size(path, error);
    if (error || size <= limits.fileBytes)
        return;
    // Keep the newer half, whole lines, written aside and moved over the file.
    const std::vector<std::string> kept = LinesFrom(path, size - limits.fileBytes / 2);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return;
        for (const std::string& keptLine : kept)
            out << keptLine << '\n';
        if (!out.flush())
            return;
    }
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, error);
    fs::rename(temporary, path, error);
}

std::vector<std::string> ConversationStore::ReadTail(const std::string& file) const {
    const std::string path = folder + "/" + file;
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error)
        return {};
    std::vector<std::string> lines =
        LinesFrom(path, size > limits.fileBytes ? size - limits.fileBytes : 0);
    if (lines.size() > limits.linesPerConversation)
        lines.erase(lines.begin(),
                    lines.end() - static_cast<std::ptrdiff_t>(limits.linesPerConversation));
    return lines;
}

std::vector<std::string> ConversationStore::Earlier(Kind kind, std::string_view name) {
    std::lock_guard<std::mutex> hold(lock);
    auto found = conversations.find(KeyOf(kind, name));
    if (found != conversations.end() && !found->second.lines.empty())
        return {found->second.lines.begin(), found->second.lines.end()};
    if (!keepFiles || folder.empty())
        return {};
    return ReadTail(FileNameFor(kind, name));
}
