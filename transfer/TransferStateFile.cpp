/*
 * Turns the list of kept downloads into text and back, and moves that text to and from disk.
 * Reading judges at two levels: a break in the layout rejects the whole file, while an entry that
 * is well formed but holds an unacceptable value is refused alone, with its reason.
 * LoadTransferState reads the bytes, has them parsed and moves a file that fails out of the way.
 * WriteFileAtomically knows nothing of the format and takes bytes ready made, as
 * FormatTransferState returns them.
 */
#include "transfer/TransferStateFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>

#include <unistd.h>

#include "kits/storage/Directory.h"
#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "kits/storage/FindDirectory.h"
#include "kits/storage/Path.h"
#include "transfer/FreshFile.h"
#include "transfer/PeerProtocol.h"

namespace {

// Both words end in a space, with a number following directly: the version here, the count of
// entries in the last line.
constexpr std::string_view kHeader = "quaver-transfers ";
constexpr std::string_view kEnd = "end ";
constexpr size_t kFields = 8;
// Bounds on what a peer could send in one field.
constexpr size_t kMaxHolder = 255;
// These lengths are measured on the unescaped text, so a name full of %HH sequences may take up to
// three times as much in the file.
constexpr size_t kMaxRemoteName = 4096;
constexpr size_t kMaxDigest = 64;
constexpr size_t kMaxNote = 1024;
// A higher count is lowered to this, not refused.
constexpr uint32 kMaxTries = 1'000'000;

// The order must match KeptState: writing uses the enum value as the index, and reading casts the
// index back. A new state needs its word at the same position.
constexpr std::array<std::string_view, 6> kStateWords = {"queued",   "running", "paused",
                                                         "retrying", "failed",  "complete"};

// Tab and line end separate fields and entries, so they cannot appear raw in a text, and '%' is
// escaped so that it always opens an escape. Bytes from 0x80 up pass unchanged, which leaves UTF-8
// names readable.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%';
}

void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The characters between two escapes go in as one piece.
    size_t plain = 0;
    // For "a%b" the loop appends "a" and "%25" and sets plain to 2; the append after the loop adds
    // "b".
    for (size_t i = 0; i < text.size(); i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!NeedsEscape(c))
            continue;
        out.append(text.substr(plain, i - plain));
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Gives nothing for a broken escape, which differs from an empty string, the valid result for an
// empty field.
std::optional<std::string> Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" fails here, since 0 + 2 reaches its size of
        // 2, while "%41" passes and gives "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

template <typename Number> std::optional<Number> Decimal(std::string_view text) {
    Number value = 0;
    // Twenty digits are enough for the largest uint64. The sign is tested because from_chars would
    // take a minus for a signed Number.
    if (text.empty() || text.size() > 20 || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    // A value too large for Number comes back as an error, and an end short of the text means that
    // something other than digits followed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool HasControlByte(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// An empty digest passes, since a holder need not have announced one.
bool IsDigestText(std::string_view digest) {
    if (digest.size() > kMaxDigest)
        return false;
    for (const char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '-'))
            return false;
    }
    return true;
}

// True when leaf is local or one of the numbered alternatives the download
// folder gives a taken name ("Song (3).mp3").
bool IsNameOrAlternative(std::string_view leaf, const std::string& local) {
    if (leaf == local)
        return true;
    // A dot at the very start does not begin an extension, so ".name" is all stem.
    const size_t dot = local.rfind('.');
    const bool extension = dot != std::string::npos && dot != 0;
    const std::string_view stem = extension ? std::string_view(local).substr(0, dot) : local;
    const std::string_view suffix = extension ? std::string_view(local).substr(dot) : "";
    const std::string opening = std::string(stem) + " (";
    const std::string closing = ")" + std::string(suffix);
    // For "Song.mp3" the opening is "Song (" and the closing ").mp3". The length test leaves room
    // for at least one digit and keeps the two from overlapping, so the subtraction below cannot
    // wrap.
    if (leaf.size() <= opening.size() + closing.size() || !leaf.starts_with(opening) ||
        !leaf.ends_with(closing))
        return false;
    const std::string_view digits =
        leaf.substr(opening.size(), leaf.size() - opening.size() - closing.size());
    const std::optional<int> n = Decimal<int>(digits);
    // The name is built again from the number and compared whole, so a leaf whose digits are
    // spelled differently from NumberedName's does not pass.
    return n && *n >= 1 && NumberedName(local, *n) == leaf;
}

// Why entry may not be taken from the file; empty when it may.
std::string Refusal(const KeptTransfer& entry, const std::string& downloadDirectory) {
    if (entry.holder.empty() || entry.holder.size() > kMaxHolder ||
        entry.holder.find_first_of(" \"") != std::string::npos || HasControlByte(entry.holder))
        return "Its Holder Is Not A User Name";
    // The length 2 is given because the second character is a NUL, at which a plain literal would
    // end.
    if (entry.remoteName.empty() || entry.remoteName.size() > kMaxRemoteName ||
        entry.remoteName.find_first_of(std::string_view("\"\0", 2)) != std::string::npos)
        return "Its Remote Name Cannot Be Asked For";
    const std::optional<std::string> local = LocalName(entry.remoteName);
    if (!local)
        return "Its Remote Name Cannot Be Stored";
    if (entry.size > UINT32_MAX)
        return "Its Size Is Beyond What A Peer Can Send";
    if (!IsDigestText(entry.digest))
        return "Its Digest Is Not A Digest";
    if (entry.note.size() > kMaxNote)
        return "Its Note Is Too Long";
    // A download that has not begun has no .part yet.
    if (entry.localPath.empty() && entry.state != KeptState::Complete)
        return {};
    // Asked only of entries that need a path, so a download that has not begun is kept even
    // without a folder.
    if (downloadDirectory.empty())
        return "There Is No Download Folder";
    const std::string& path = entry.localPath;
    const size_t slash = path.rfind('/');
    // Everything before the last slash must equal the folder exactly: with "/music", a file in
    // "/music/sub" or "/music/.." is refused. A NUL would end the path early for the system, which
    // would then open another name than the one checked here.
    if (slash == std::string::npos || path.substr(0, slash) != downloadDirectory ||
        path.find('\0') != std::string::npos)
        return "Its File Is Not In The Download Folder";
    std::string_view leaf = std::string_view(path).substr(slash + 1);
    // The suffix comes off before the name is compared, so "Song.mp3.part" is checked as
    // "Song.mp3". A complete entry is compared as it stands.
    if (entry.state != KeptState::Complete) {
        if (!leaf.ends_with(kPartSuffix))
            return "Its File Is Not A .part";
        leaf.remove_suffix(std::string_view(kPartSuffix).size());
    }
    if (!IsNameOrAlternative(leaf, *local))
        return "Its File Is Not Named After The Remote Name";
    return {};
}

// Cuts the first line off rest, without its line end. With no line end left it returns what
// remains and sets ended to false, which the parser takes as a file cut short.
std::string_view NextLine(std::string_view& rest, bool& ended) {
    const size_t end = rest.find('\n');
    ended = end != std::string_view::npos;
    const std::string_view line = rest.substr(0, ended ? end : rest.size());
    rest.remove_prefix(ended ? end + 1 : rest.size());
    return line;
}

} // namespace

std::string FormatTransferState(const std::vector<KeptTransfer>& entries) {
    std::string out;
    // Only an estimate to save reallocations; escapes can make the text longer, and the string
    // then grows.
    size_t length = 64;
    for (const KeptTransfer& entry : entries)
        length += 64 + entry.digest.size() + entry.holder.size() + entry.remoteName.size() +
                  entry.localPath.size() + entry.note.size();
    out.reserve(length);
    out += kHeader;
    out += std::to_string(kTransferStateVersion);
    out += '\n';
    // Room for the 20 digits of the largest uint64. to_chars writes no terminator, so the returned
    // pointer marks the end.
    char number[24];
    for (const KeptTransfer& entry : entries) {
        out += kStateWords[static_cast<size_t>(entry.state)];
        out += '\t';
        out.append(number, std::to_chars(number, number + sizeof number, entry.tries).ptr);
        out += '\t';
        out.append(number, std::to_chars(number, number + sizeof number, entry.size).ptr);
        for (const std::string* text :
             {&entry.digest, &entry.holder, &entry.remoteName, &entry.localPath, &entry.note}) {
            out += '\t';
            AppendEscaped(out, *text);
        }
        out += '\n';
    }
    // No state word begins with "end ", so this line cannot be mistaken for an entry. Its count
    // lets the parser notice missing lines.
    out += kEnd;
    out += std::to_string(entries.size());
    out += '\n';
    return out;
}

std::optional<TransferStateRead> ParseTransferState(std::string_view bytes,
                                                    const std::string& downloadDirectory) {
    if (bytes.size() > kMaxTransferStateBytes)
        return std::nullopt;
    std::string_view rest = bytes;
    bool ended = false;
    const std::string_view header = NextLine(rest, ended);
    // The version is part of the comparison, so a file of another version counts as unreadable.
    if (!ended || header != std::string(kHeader) + std::to_string(kTransferStateVersion))
        return std::nullopt;
    TransferStateRead read;
    size_t lines = 0;
    while (true) {
        const std::string_view line = NextLine(rest, ended);
        if (!ended)
            return std::nullopt;
        if (line.starts_with(kEnd)) {
            const std::optional<size_t> count = Decimal<size_t>(line.substr(kEnd.size()));
            // The count covers refused entries too, and nothing may follow this line.
            if (!count || *count != lines || !rest.empty())
                return std::nullopt;
            return read;
        }
        if (++lines > kMaxKeptTransfers)
            return std::nullopt;
        std::array<std::string_view, kFields> fields;
        std::string_view remaining = line;
        for (size_t i = 0; i < kFields; i++) {
            const size_t tab = remaining.find('\t');
            // The first seven fields must end in a tab and the eighth must not, so both a missing
            // and an extra field reject the file.
            if ((tab == std::string_view::npos) != (i == kFields - 1))
                return std::nullopt;
            fields[i] = remaining.substr(0, tab);
            remaining.remove_prefix(tab == std::string_view::npos ? remaining.size() : tab + 1);
        }
        KeptTransfer entry;
        size_t word = 0;
        // An unknown word leaves word at the size of the table, which is tested below.
        while (word < kStateWords.size() && kStateWords[word] != fields[0])
            word++;
        const std::optional<uint32> tries = Decimal<uint32>(fields[1]);
        const std::optional<uint64> size = Decimal<uint64>(fields[2]);
        // Fields 3 to 7, in the order FormatTransferState writes them: digest, holder, remote
        // name, local path, note.
        std::array<std::optional<std::string>, 5> texts;
        for (size_t i = 0; i < texts.size(); i++)
            texts[i] = Unescaped(fields[3 + i]);
        if (word == kStateWords.size() || !tries || !size ||
            std::any_of(texts.begin(), texts.end(), [](auto& t) { return !t; }))
            return std::nullopt;
        entry.state = static_cast<KeptState>(word);
        entry.tries = std::min(*tries, kMaxTries);
        entry.size = *size;
        entry.digest = std::move(*texts[0]);
        entry.holder = std::move(*texts[1]);
        entry.remoteName = std::move(*texts[2]);
        entry.localPath = std::move(*texts[3]);
        entry.note = std::move(*texts[4]);
        const std::string refusal = Refusal(entry, downloadDirectory);
        if (refusal.empty())
            read.entries.push_back(std::move(entry));
        else
            read.refused.push_back(refusal + ": Line " + std::to_string(lines + 1));
    }
}

std::string TransferStatePath() {
    BPath directory;
    if (find_directory(B_USER_STATE_DIRECTORY, &directory) != B_OK)
        return {};
    return std::string(directory.Path()) + "/quaver/transfers";
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    // A bare file name is refused, as it names no folder for the temporary file.
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos)
        return false;
    // For a file directly under the root the part before the slash is empty, so "/" is put in its
    // place.
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    if (create_directory(directory.c_str(), 0700) != B_OK)
        return false;
    // A name of its own per process and write, so that two writers never
    // share a temporary file.
    static std::atomic<unsigned> writes{0};
    const std::string temporary =
        path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(writes.fetch_add(1));
    bool written = false;
    {
        // The block closes the file before the rename. A leftover file of the same name makes the
        // write fail instead of being written into.
        BFile out(temporary.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, 0600);
        // A short write counts as a failure. The sync comes before the rename, so that path does
        // not come to name data that has not reached the disk.
        written = out.InitCheck() == B_OK &&
                  out.Write(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  out.Sync() == B_OK;
    }
    BEntry entry(temporary.c_str());
    if (!written || entry.Rename(path.c_str(), true) != B_OK) {
        (void)entry.Remove();
        return false;
    }
    // The folder is not synced: a crash of the machine right after may
    // bring back the file as it was before this write, never a torn one,
    // and a killed program loses nothing the system has already taken.
    return true;
}

std::vector<KeptTransfer> LoadTransferState(const std::string& path,
                                            const std::string& downloadDirectory,
                                            const std::function<void(const std::string&)>& log) {
    BFile in(path.c_str(), B_READ_ONLY);
    // Tested before the other errors, so that a first run starts empty without a log line or a
    // file moved aside.
    if (in.InitCheck() == B_ENTRY_NOT_FOUND)
        return {};
    off_t length = 0;
    std::string bytes;
    // The size is checked before the buffer is made, so an oversized file costs no memory and is
    // treated as damaged.
    bool readable = in.InitCheck() == B_OK && in.GetSize(&length) == B_OK && length >= 0 &&
                    static_cast<uint64>(length) <= kMaxTransferStateBytes;
    if (readable) {
        bytes.resize(static_cast<size_t>(length));
        readable = in.ReadAt(0, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    in.Unset();
    std::optional<TransferStateRead> read;
    if (readable)
        read = ParseTransferState(bytes, downloadDirectory);
    if (!read) {
        std::string aside;
        // Takes the first free number: with 1 and 2 there, 3. If all 999 are taken, the rename
        // below fails, as it may not replace a file, and the log says so.
        for (int n = 1; n < 1000; n++) {
            aside = path + ".damaged-" + std::to_string(n);
            if (!BEntry(aside.c_str()).Exists())
                break;
        }
        // Under its old name the damaged file would be replaced by the next write to path.
        const bool moved = BEntry(path.c_str()).Rename(aside.c_str(), false) == B_OK;
        log("The Kept Transfers In " + path + " Could Not Be Read" +
            (moved ? "; The File Was Moved To " + aside : std::string("; It Could Not Be Moved")) +
            " And The Queue Starts Empty");
        return {};
    }
    for (const std::string& refusal : read->refused) {
        std::string line = "A Kept Transfer In " + path + " Was Not Taken: ";
        line += refusal;
        log(line);
    }
    return std::move(read->entries);
}
