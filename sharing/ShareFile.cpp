#include "sharing/ShareFile.h"

#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "sharing/ShareAnnouncement.h"
#include "sharing/ShareScanner.h"

void ShareFile(Napster& server, const entry_ref& file, const char* name) {
    const auto facts = AnalyseSharedFile(file);
    if (!facts || name == nullptr)
        return;
    if (const auto text = FormatShareAnnouncement(name, *facts))
        (void)server.SendFrame(MT_SHARE_FILE, text->data(), text->size());
}
