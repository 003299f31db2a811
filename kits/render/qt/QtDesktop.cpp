#include "kits/render/qt/QtDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "kits/render/qt/QtRenderer.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kActionKey = QStringLiteral("open");

} // namespace

namespace kits::qt {

void QtNotifications::Send(const DesktopNotification& notification) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!listening) {
        // Any sender's signal is heard; only ids this program was given count.
        listening = true;
        (void)bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                          SLOT(ActionInvoked(uint, QString)));
        (void)bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                          SLOT(NotificationClosed(uint, uint)));
    }
    QStringList actions;
    if (!notification.actionLabel.empty())
        actions << kActionKey << QString::fromStdString(notification.actionLabel);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Quaver") << uint(0) << QString()
         << QString::fromStdString(notification.summary)
         << QString::fromStdString(notification.body) << actions << QVariantMap() << int(-1);
    // No service on the bus: the call fails and nothing is shown.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, notification](QDBusPendingCallWatcher* done) {
                         const QDBusPendingReply<uint> reply = *done;
                         if (!reply.isError() && !notification.actionLabel.empty()) {
                             shown[reply.value()] = notification;
                             if (shown.size() > kKeptNotes)
                                 shown.erase(shown.begin());
                         }
                         done->deleteLater();
                     });
}

void QtNotifications::ActionInvoked(uint id, const QString& key) {
    const auto found = shown.find(id);
    if (found == shown.end() || key != kActionKey)
        return;
    BMessage action = found->second.action;
    (void)found->second.target.SendMessage(&action);
}

void QtNotifications::NotificationClosed(uint id, uint) {
    shown.erase(id);
}

bool QtDesktop::OpenFolder(const std::string& path) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    return RunOnGuiThread([url] { (void)QDesktopServices::openUrl(url); });
}

void QtDesktop::Notify(const DesktopNotification& notification) {
    (void)RunOnGuiThread([this, notification] {
        if (notifications == nullptr)
            notifications = new QtNotifications();
        notifications->Send(notification);
    });
}

} // namespace kits::qt

kits::Desktop& kits::SystemDesktop() {
    static kits::qt::QtDesktop desktop;
    return desktop;
}
