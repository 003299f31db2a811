#pragma once

#include <map>

#include <QObject>
#include <QString>

#include "kits/interface/Desktop.h"

namespace kits::qt {

// The notes shown through org.freedesktop.Notifications on the session bus,
// and the service's answers. Lives on the GUI thread, where the bus is
// spoken to and its signals arrive.
class QtNotifications : public QObject {
    Q_OBJECT

public:
    // GUI thread: shows the note; nothing when no service runs.
    void Send(const DesktopNotification& notification);

public slots:
    // GUI thread: the service's signals.
    void ActionInvoked(uint id, const QString& key);
    void NotificationClosed(uint id, uint reason);

private:
    static constexpr size_t kKeptNotes = 64;

    bool listening = false;
    // The notes shown with an action, by the service's id; the oldest go
    // beyond kKeptNotes, as a service need not say that a note closed.
    std::map<uint, DesktopNotification> shown;
};

// The desktop's services through Qt: folders open with the desktop's own
// opener (QDesktopServices, xdg-open on Linux), notes go to QtNotifications.
// Every call is handed to the GUI thread.
class QtDesktop : public Desktop {
public:
    bool OpenFolder(const std::string& path) override;
    void Notify(const DesktopNotification& notification) override;

private:
    // Made on the GUI thread at the first note, touched only there.
    QtNotifications* notifications = nullptr;
};

} // namespace kits::qt
