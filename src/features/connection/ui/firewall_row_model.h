#pragma once

#include "core/platform/desktop_platform.h"
#include "features/connection/models/connection_settings.h"
#include "features/connection/models/firewall_status.h"
#include "features/connection/services/firewall_detector.h"
#include "features/pairing/pairing_controller.h"

#include <QCoroQmlTask>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// The Connection screen's Firewall row: what guards incoming connections on this computer, which of
// the app's ports it may block, and what to do about it: open them in firewalld (after the user's
// authorisation), or the commands to type for ufw and nftables, ready to copy. On Windows the row
// opens the system's firewall settings.
class FirewallRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrelink::PairingController *pairing READ pairing WRITE setPairing NOTIFY pairingChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString commands READ commands NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(QString actionIcon READ actionIcon NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    // What the row shows.
    struct Texts {
        QString title;
        QString subtitle;
        // Commands for a terminal, one a line; empty when there are none.
        QString commands;
        // The button's label; none when there is nothing to do.
        QString actionText;
        QString actionIcon;

        static Texts of(const FirewallStatus &status, bool detecting, bool busy);
        // What Windows shows: the system's firewall settings are one click away.
        static Texts windows();
    };

    explicit FirewallRowModel(QObject *parent = nullptr);

    // The ports the app listens on with these settings: the HTTP API, discovery while visible, and
    // the FTP server with its passive data ports when on.
    static QList<FirewallPort> portsFor(const ConnectionSettings &settings, int apiPort);

    PairingController *pairing() const { return _pairing; }
    void setPairing(PairingController *pairing);

    // Seams for tests: the bus that stands in for the system bus, the files, the platform.
    void setBus(const QDBusConnection &bus) { _bus = bus; }
    void setPaths(const FirewallDetector::Paths &paths) { _paths = paths; }
    void setPlatform(DesktopPlatform &platform) { _platform = &platform; }

    const QString &title() const { return _texts.title; }
    const QString &subtitle() const { return _texts.subtitle; }
    const QString &commands() const { return _texts.commands; }
    const QString &actionText() const { return _texts.actionText; }
    const QString &actionIcon() const { return _texts.actionIcon; }
    bool busy() const { return _busy; }
    const FirewallStatus &status() const { return _status; }
    // The ports the row is about, for the current settings.
    QList<FirewallPort> ports() const;

    // Looks again (the settings may have changed). A look still running is superseded.
    QCoro::Task<> detect();
    // firewalld: opens the closed ports; Windows: opens the firewall settings.
    QCoro::Task<> openPorts();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE QCoro::QmlTask act();
    Q_INVOKABLE void copyCommands();

    // Shows a fixed status and stops looking (the screenshot tool).
    void showStatus(const FirewallStatus &status);

Q_SIGNALS:
    void pairingChanged();
    void changed();
    // A snack bar's text.
    void message(const QString &text);

private:
    void update();

    QPointer<PairingController> _pairing;
    QDBusConnection _bus;
    FirewallDetector::Paths _paths;
    DesktopPlatform *_platform = &DesktopPlatform::system();
    FirewallStatus _status;
    Texts _texts;
    int _run = 0;
    bool _detecting = true;
    bool _busy = false;
    bool _pinned = false;
};

} // namespace kestrelink
