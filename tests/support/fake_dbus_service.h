/*
 * Stands in for two desktop services on the session bus and records what callers send them. Each
 * fake opens its own named connection, exports its slots as D-Bus methods and then claims the
 * service name; its destructor undoes this. A test should check isRegistered() before relying on
 * the lists, and must let the event loop run, because incoming calls are delivered through it.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace testsupport {

// A notification server of the test's own, on its own connection to the private bus, so that calls
// really travel through the bus daemon.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        QString summary;
        QString body;
    };

    // Qt shares connections by name, so two instances alive together need different values here.
    explicit FakeNotifications(const QString &connectionName = QStringLiteral("fake-notifications"))
        : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        // Exported before the name is claimed, so a caller that sees the name also finds the
        // object.
        _bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                            QDBusConnection::ExportAllSlots);
        // False when the bus is unreachable or another connection already owns the name.
        _registered = _bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotifications() override
    {
        _bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        _bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(_bus.name());
    }

    bool isRegistered() const { return _registered; }
    QList<Call> calls;

public Q_SLOTS:
    // Qt derives the D-Bus signature from these parameters, so the unnamed ones must stay for
    // calls to match.
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        calls.append({appName, summary, body});
        // The first call gets id 1, the second 2; clearing `calls` starts again at 1.
        return static_cast<uint>(calls.size());
    }

private:
    QDBusConnection _bus;
    bool _registered = false;
};

// The file manager's interface: records the URIs it was asked to show, files and folders apart.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager()
        : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-fm")))
    {
        _bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                            QDBusConnection::ExportAllSlots);
        _registered = _bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FakeFileManager() override
    {
        _bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        _bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(_bus.name());
    }

    bool isRegistered() const { return _registered; }
    // One entry per call, so the outer size counts calls, not URIs.
    QList<QStringList> shown;
    QList<QStringList> shownFolders;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown.append(uris); }
    void ShowFolders(const QStringList &uris, const QString &) { shownFolders.append(uris); }

private:
    QDBusConnection _bus;
    bool _registered = false;
};

} // namespace testsupport
