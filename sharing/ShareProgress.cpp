#include "sharing/ShareProgress.h"

#include <cstdio>

std::string FormatThousands(uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string FormatShareSize(uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    double amount = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Rounded as it will be shown, so that 1,048,575 bytes reads "1.0 MB".
    while (unit + 1 < std::size(kUnits) && amount >= 1023.95) {
        amount /= 1024;
        unit++;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %s", amount, kUnits[unit]);
    return text;
}

std::string FormatShareProgress(uint64_t done, uint64_t total) {
    return "Sharing MP3's... " + FormatThousands(done) + " of " + FormatThousands(total);
}

std::string FormatShareSummary(uint64_t files, uint64_t bytes) {
    char gigabytes[48];
    std::snprintf(gigabytes, sizeof gigabytes, "%.2f GB",
                  static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    return "Sharing " + FormatThousands(files) + (files == 1 ? " File (" : " Files (") + gigabytes +
           ")";
}

std::string FormatRescanSummary(uint64_t files, uint64_t bytes, uint64_t added, uint64_t gone) {
    return FormatShareSummary(files, bytes) + ": " + FormatThousands(added) + " New, " +
           FormatThousands(gone) + " Gone";
}
