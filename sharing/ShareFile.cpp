// Napster::ShareFile: the announcement of one shared file.

#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "sharing/ShareAnnouncement.h"
#include "sharing/ShareScanner.h"

// A file that cannot be opened, or whose announcement cannot travel (a name
// holding a double quote, a text over 2,048 bytes), is not announced.
void Napster::ShareFile(entry_ref file, const char* name) {
    const auto facts = AnalyseSharedFile(file);
    if (!facts || name == nullptr)
        return;
    if (const auto text = FormatShareAnnouncement(name, *facts))
        (void)SendFrame(MT_SHARE_FILE, text->data(), text->size());
}
