#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kits/support/SupportDefs.h"

// The downloads the program keeps between runs, in
// $XDG_STATE_HOME/quaver/transfers (else ~/.local/state/quaver/transfers):
// every one not yet complete, with what it needs to start again, and the
// finished ones of the list's history.
//
// The file is text: a first line "quaver-transfers <version>", one line per
// download of eight tab-separated fields (state, tries, size, digest,
// holder, remote name, local path, note), and a last line "end <count>".
// In the texts, '%', tab, line ends and the other control bytes are written
// as %HH.

// What a kept download was doing when the file was written.
enum class KeptState {
    Queued,   // waiting, or being asked for: starts again in its turn
    Running,  // bytes were moving: starts again, resuming its .part
    Paused,   // stays paused until the user resumes it
    Retrying, // failed for a reason that can pass: asked again
    Failed,   // failed for a reason that cannot pass: shown, not started
    Complete, // history: the file is there under its final name
};

struct KeptTransfer {
    KeptState state = KeptState::Queued;
    // Failures so far, for the retry schedule.
    uint32 tries = 0;
    // The size the holder announced.
    uint64 size = 0;
    // The digest the holder announced; empty or zeros when none was.
    std::string digest;
    std::string holder;
    // The name as the holder announced it.
    std::string remoteName;
    // The .part in the download folder, or the final file once complete;
    // empty for a download that has not begun.
    std::string localPath;
    // Why it failed, or what the row said; may be empty.
    std::string note;
};

inline constexpr int kTransferStateVersion = 1;
// More than anyone queues; a file with more lines is not the program's.
inline constexpr size_t kMaxKeptTransfers = 100'000;
// The largest file read back (with room for the longest names).
inline constexpr size_t kMaxTransferStateBytes = 64u << 20;

// The file's bytes for entries, in their order.
std::string FormatTransferState(const std::vector<KeptTransfer>& entries);

// What a readable file holds: the entries that passed the checks, in order,
// and one line for each that did not (why, and which).
struct TransferStateRead {
    std::vector<KeptTransfer> entries;
    std::vector<std::string> refused;
};

// Reads the file's bytes as outside input. Nothing when the file is not one
// this version writes (another header or version, a line without its eight
// fields, no end line or one with another count). An entry whose values do
// not hold is refused and the rest kept: a holder or remote name a peer could
// not send, a size beyond 32 bits, a digest that is not one, a path that is
// not directly in downloadDirectory (a normalised path) or, for a download
// not complete, one that is not a .part of the remote name's last
// component. A download not complete that has not begun has no path.
std::optional<TransferStateRead> ParseTransferState(std::string_view bytes,
                                                    const std::string& downloadDirectory);

// $XDG_STATE_HOME/quaver/transfers, else ~/.local/state/quaver/transfers;
// empty when neither can be found.
std::string TransferStatePath();

// Writes bytes to path atomically: a temporary file beside it, written,
// synced and renamed over path; the folder is made when missing. False when
// any step failed (path is then as it was).
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Reads the kept downloads at path. A missing file is an empty queue. A file
// that cannot be read is renamed aside ("<path>.damaged-<n>") and an empty
// queue returned; log gets one line for that and one per refused entry.
std::vector<KeptTransfer> LoadTransferState(const std::string& path,
                                            const std::string& downloadDirectory,
                                            const std::function<void(const std::string&)>& log);
