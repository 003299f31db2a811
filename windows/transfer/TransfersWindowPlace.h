#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kits/interface/Rect.h"
#include "windows/transfer/TransferColumns.h"

// Where the transfers window was and how wide its columns were, kept
// between runs in a small file of its own in the state folder:
//   frame=100 80 1060 480
//   columns=230 100 66 150 110 140 80 70
// A file that does not read whole gives nothing, and a frame or width out
// of bounds is brought within them, so a damaged file costs the place and
// nothing else.
struct TransfersWindowPlace {
    static constexpr float kMinWidth = 360;
    static constexpr float kMinHeight = 160;
    static constexpr float kMaxSide = 16384;

    BRect frame;
    TransferColumnWidths widths = kDefaultTransferColumnWidths;

    static std::optional<TransfersWindowPlace> Parse(std::string_view text);
    std::string Format() const;

    // $XDG_STATE_HOME/quaver/transfers-window (else below ~/.local/state);
    // empty when there is no home to put it in.
    static std::string DefaultFile();
    static std::optional<TransfersWindowPlace> Load(const std::string& file);
    // Writes a temporary file beside file and renames it over file.
    [[nodiscard]] bool Save(const std::string& file) const;
};
