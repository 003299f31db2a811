#pragma once

#include <string>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"

namespace kits {

// A note for the desktop's notification service.
struct DesktopNotification {
    std::string summary;
    std::string body;
    // The one action the note offers ("Open Folder"); none when empty.
    std::string actionLabel;
    // What choosing the action does: action is sent to target.
    BMessenger target;
    BMessage action;
};

// What the program asks of the desktop it runs on, through the desktop's
// own services: its file manager and its notifications. The renderer a
// program links gives the real one (SystemDesktop); tests hand windows one
// of their own.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Any thread, never waits: asks the desktop to show the folder in its
    // file manager. False when it could not be asked.
    virtual bool OpenFolder(const std::string& path) = 0;
    // Any thread, never waits: shows the note when a notification service
    // runs; nothing happens when none does.
    virtual void Notify(const DesktopNotification& notification) = 0;
};

// The desktop of the linked renderer: with Qt the desktop's opener and its
// notification service on the session bus; headless nothing at all.
Desktop& SystemDesktop();

} // namespace kits
