#include "desktop_notifier.h"

#include "core/utils/logging.h"

#ifdef Q_OS_WIN
#include <QApplication>
#include <QSystemTrayIcon>
#else
#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#endif

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {
#ifndef Q_OS_WIN
// org.freedesktop.Notifications: an unresponsive server must not hold the caller for long.
constexpr int kNotifyTimeoutMs = 5000;
#endif
} // namespace

QString DesktopNotifier::textFor(const QString &fileName)
{
    return tr("File received: %1").arg(fileName);
}

QCoro::Task<> DesktopNotifier::show(QString fileName) const
{
    co_await showText(textFor(fileName));
}

QCoro::Task<> DesktopNotifier::showText(QString text) const
{
#ifdef Q_OS_WIN
    // A tray icon's message is raised as a toast on Windows 10 and later.
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        // Owned by the application object, so that the toast outlives this call.
        static QSystemTrayIcon *icon = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
        icon->show();
        icon->showMessage(u"Kestrelink"_s, text, QSystemTrayIcon::Information);
    }
    co_return;
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcNotify) << "no session bus; notification skipped";
        co_return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s,
                                                       u"/org/freedesktop/Notifications"_s,
                                                       u"org.freedesktop.Notifications"_s, u"Notify"_s);
    // The summary is plain text by the protocol (the body may be read as markup), so the text (and
    // a file name in it) goes there and shows exactly as written.
    call << u"Kestrelink"_s << 0u << u"document-save"_s << text << QString() << QStringList() << QVariantMap()
         << -1;
    const QDBusMessage reply = co_await bus.asyncCall(call, kNotifyTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCDebug(lcNotify) << "notification failed:" << reply.errorName();
    }
#endif
}

} // namespace kestrelink
