/*
 * Turns a window frame and a set of column widths into two lines of text and back, and keeps that
 * text in a small file. Loading reads the whole file and hands it to the parser, which rejects
 * malformed numbers but pulls numbers that are merely out of range back within bounds. Saving
 * formats the values as they are, without clamping, so limits take effect when the text is next
 * parsed. The new text reaches its final name by a rename, after a complete write to a temporary
 * file.
 */
#include "windows/transfer/TransfersWindowPlace.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <vector>

#include "kits/storage/Directory.h"
#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "kits/storage/FindDirectory.h"
#include "kits/storage/Path.h"

namespace {

// Longer than any file this program writes.
constexpr off_t kMaxFileSize = 4096;

// Gives nothing unless the text holds exactly count finite numbers. Spaces before, between and
// after them are skipped; any other stray character, a trailing carriage return included, makes
// from_chars fail.
std::optional<std::vector<float>> Numbers(std::string_view text, size_t count) {
    std::vector<float> numbers;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ')
            at++;
        if (at == text.size())
            break;
        float value = 0;
        const auto [end, error] =
            std::from_chars(text.data() + at, text.data() + text.size(), value);
        // from_chars accepts "inf" and "nan", and a NaN would pass through std::clamp unchanged.
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        numbers.push_back(value);
        at = static_cast<size_t>(end - text.data());
    }
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

std::string Number(float value) {
    return std::to_string(static_cast<long long>(std::lround(value)));
}

} // namespace

std::optional<TransfersWindowPlace> TransfersWindowPlace::Parse(std::string_view text) {
    TransfersWindowPlace place;
    bool framed = false;
    bool columned = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still parsed, and the emptied text then ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with("frame=")) {
            const auto numbers = Numbers(line.substr(6), 4);
            if (!numbers)
                return std::nullopt;
            const float left = std::clamp((*numbers)[0], -kMaxSide, kMaxSide);
            const float top = std::clamp((*numbers)[1], -kMaxSide, kMaxSide);
            // The size comes from the numbers as read, not from the clamped corner, so a corner
            // brought within bounds moves the frame without resizing it. With "frame=100 80 300
            // 480" the width 200 is raised to 360, and the right edge becomes 460.
            const float width = std::clamp((*numbers)[2] - (*numbers)[0], kMinWidth, kMaxSide);
            const float height = std::clamp((*numbers)[3] - (*numbers)[1], kMinHeight, kMaxSide);
            place.frame = BRect(left, top, left + width, top + height);
            framed = true;
        } else if (line.starts_with("columns=")) {
            const auto numbers = Numbers(line.substr(8), kTransferColumnCount);
            if (!numbers)
                return std::nullopt;
            for (size_t i = 0; i < kTransferColumnCount; i++)
                place.widths[i] =
                    std::clamp((*numbers)[i], kMinTransferColumnWidth, kMaxTransferColumnWidth);
            columned = true;
        }
    }
    // Lines with other prefixes are ignored and a repeated line overrides the earlier one, but
    // both kinds must have appeared.
    if (!framed || !columned)
        return std::nullopt;
    return place;
}

std::string TransfersWindowPlace::Format() const {
    std::string text = "frame=" + Number(frame.left) + " " + Number(frame.top) + " " +
                       Number(frame.right) + " " + Number(frame.bottom) + "\ncolumns=";
    for (size_t i = 0; i < kTransferColumnCount; i++)
        text += (i > 0 ? " " : "") + Number(widths[i]);
    return text + "\n";
}

std::string TransfersWindowPlace::DefaultFile() {
    BPath state;
    if (find_directory(B_USER_STATE_DIRECTORY, &state) != B_OK)
        return std::string();
    return std::string(state.Path()) + "/quaver/transfers-window";
}

std::optional<TransfersWindowPlace> TransfersWindowPlace::Load(const std::string& file) {
    BFile in(file.c_str(), B_READ_ONLY);
    off_t size = 0;
    if (in.InitCheck() != B_OK || in.GetSize(&size) != B_OK || size <= 0 || size > kMaxFileSize)
        return std::nullopt;
    std::string text(static_cast<size_t>(size), '\0');
    if (in.Read(text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return std::nullopt;
    return Parse(text);
}

// Needs a path with a folder other than the root in it; an empty path, as DefaultFile may return,
// gives false.
bool TransfersWindowPlace::Save(const std::string& file) const {
    const size_t slash = file.rfind('/');
    if (file.empty() || slash == std::string::npos || slash == 0)
        return false;
    if (create_directory(file.substr(0, slash).c_str(), 0700) != B_OK)
        return false;
    static std::atomic<unsigned> saves{0};
    // The process id and the counter keep simultaneous saves, in one process or several, from
    // sharing a temporary file.
    const std::string temporary =
        file + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(saves.fetch_add(1));
    const std::string bytes = Format();
    bool written = false;
    {
        BFile out(temporary.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, 0600);
        written = out.InitCheck() == B_OK &&
                  out.Write(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    BEntry entry(temporary.c_str());
    if (written && entry.Rename(file.c_str(), true) == B_OK)
        return true;
    (void)entry.Remove();
    return false;
}
