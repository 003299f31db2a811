#include "kits/interface/FontTables.h"

#include <array>

namespace {

// Advance widths of ASCII 32 to 126 in thousandths of the pixel size.
constexpr std::array<uint16, 95> kSansWidths = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361,  318, 337, 636, 636, 636,
    636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531, 1000, 684, 686, 698, 770, 632,
    575, 775, 752, 295, 295, 656, 557, 863, 748, 787, 603, 787, 695, 635,  611, 732, 684, 989, 685,
    611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352,  635, 634, 278, 278, 579,
    278, 974, 634, 612, 635, 635, 411, 521, 392, 634, 592, 818, 592, 592,  525, 636, 337, 636, 838};
constexpr std::array<uint16, 95> kBoldWidths = {
    348,  456, 521, 838, 696, 1002, 872, 306,  457, 457, 523, 838, 380, 415,  380, 365,
    696,  696, 696, 696, 696, 696,  696, 696,  696, 696, 400, 400, 838, 838,  838, 580,
    1000, 774, 762, 734, 830, 683,  683, 821,  837, 372, 372, 775, 637, 995,  837, 850,
    733,  850, 770, 720, 682, 812,  774, 1103, 771, 724, 725, 457, 365, 457,  838, 500,
    500,  675, 716, 593, 716, 678,  435, 716,  712, 343, 343, 665, 343, 1042, 712, 687,
    716,  716, 493, 595, 478, 712,  652, 924,  645, 652, 582, 712, 365, 712,  838};
constexpr uint16 kMonoWidth = 602;
constexpr uint16 kOtherWidth = 600;

} // namespace

float kits::ApproximateStringWidth(const BFont& font, const char* text, int32 length) {
    uint32 total = 0;
    for (int32 i = 0; i < length; i++) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xc0) == 0x80)
            continue;
        if (font.IsFixed())
            total += kMonoWidth;
        else if (byte >= 32 && byte < 127)
            total += (font.IsBold() ? kBoldWidths : kSansWidths)[byte - 32];
        else if (byte >= 0x80)
            total += kOtherWidth;
    }
    return static_cast<float>(total) * font.Size() / 1000.0f;
}

void kits::ApproximateHeight(const BFont& font, font_height* height) {
    height->ascent = 0.9282f * font.Size();
    height->descent = 0.2358f * font.Size();
    height->leading = 0;
}
