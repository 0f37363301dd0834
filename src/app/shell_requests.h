#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace kestrelink {

// What the application asks of the window's content: to build the shell once the first frame is on
// screen, to offer an update that the start-up check found, and to show a screen (Send Files, for files
// named on a command line). The window's QML binds to it and
// answers it; the application never looks into the QML tree for an item by name.
class ShellRequests : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool contentWanted READ contentWanted NOTIFY contentWantedChanged)
    // The screen last asked for ("sendFiles"), which a shell built later opens on; empty when none.
    Q_PROPERTY(QString wantedScreen READ wantedScreen NOTIFY screenWanted)

public:
    explicit ShellRequests(QObject *parent);

    static ShellRequests *create(QQmlEngine *, QJSEngine *);

    // Whether the window's content (the shell) is to be built.
    bool contentWanted() const { return _contentWanted; }
    void wantContent();
    // Asks the shell to open the update dialog unless it is open already.
    void offerUpdate() { Q_EMIT updateOffered(); }
    QString wantedScreen() const { return _wantedScreen; }
    // Asks the shell to show a screen by its destination name, again each time it is asked.
    void showScreen(const QString &destination)
    {
        _wantedScreen = destination;
        Q_EMIT screenWanted();
    }
    // The shell opened the update dialog for the offer.
    Q_INVOKABLE void updateOfferShown() { Q_EMIT offerShown(); }

Q_SIGNALS:
    void contentWantedChanged();
    void updateOffered();
    void offerShown();
    void screenWanted();

private:
    bool _contentWanted = false;
    QString _wantedScreen;
};

} // namespace kestrelink
