#include "transfer/RetrySchedule.h"

#include <array>

bool FailureCanPass(FailureCause cause) {
    switch (cause) {
    case FailureCause::HolderFileShorter:
    case FailureCause::DiskFull:
    case FailureCause::ReadOnly:
    case FailureCause::NameUnstorable:
        return false;
    default:
        return true;
    }
}

int32 RetryDelaySeconds(uint32 tries) {
    static constexpr std::array<int32, 5> kFirst = {30, 60, 120, 300, 600};
    if (tries == 0)
        tries = 1;
    return tries <= kFirst.size() ? kFirst[tries - 1] : 1800;
}

std::string RetryingText(int32 seconds) {
    if (seconds < 0)
        seconds = 0;
    const int32 minutes = seconds / 60;
    const int32 rest = seconds % 60;
    return "Retrying In " + std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") +
           std::to_string(rest);
}

std::string FailureText(FailureCause cause) {
    switch (cause) {
    case FailureCause::NotOnline:
        return "The Holder Is Not Online Or The File Is Not Available";
    case FailureCause::ConnectRefused:
        return "The Holder Refused The Connection";
    case FailureCause::ConnectTimedOut:
        return "The Holder Did Not Answer";
    case FailureCause::Stalled:
        return "The Holder Stalled";
    case FailureCause::HolderClosed:
        return "The Holder Closed The Connection";
    case FailureCause::NoSizeReply:
        return "The Holder Did Not Send Its Size";
    case FailureCause::QueueFull:
        return "The Holder's Queue Is Full";
    case FailureCause::ServerGone:
        return "The Server Went Away";
    case FailureCause::HolderFileShorter:
        return "The Holder's File Is Shorter Than The .part";
    case FailureCause::DiskFull:
        return "The Disk Is Full";
    case FailureCause::ReadOnly:
        return "The Download Folder Cannot Be Written";
    case FailureCause::NameUnstorable:
        return "The Name Cannot Be Stored";
    }
    return "Failed";
}
