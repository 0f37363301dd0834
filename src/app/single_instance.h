#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace kestrelink {

// One app per user session: the first start owns the session bus name of the app id and raises its
// window when asked; a later start asks it to and ends. Without a session bus every start goes on as
// before (and a second one then finds the port taken). A later start hands over the activation token
// its launcher gave it (XDG_ACTIVATION_TOKEN): on Wayland a window takes the focus only with one, and
// the files named on its command line, for the send queue.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.kestrelink.Kestrelink")

public:
    static inline const QString kAppId = QStringLiteral("app.kestrelink.Kestrelink");
    static inline const QString kObjectPath = QStringLiteral("/app/kestrelink/Kestrelink");

    enum class Claim {
        // This is the app of the session (or there is no session bus): go on.
        first,
        // The running app was asked to raise its window (and given the files): end this start.
        handedOver,
        // The running app raised its window but is of a build that takes no files.
        handedOverWithoutFiles,
        // The running app did not answer the files in time: they may or may not have reached it, so
        // this start must not become a second app.
        unanswered,
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name, or hands this start over to the app that has it, with `files` (absolute paths)
    // when there are any.
    Claim claim(const QStringList &files = {});
    // Gives up the name (the app is ending): later starts no longer hand over to this one.
    void release();

public Q_SLOTS:
    // Called over D-Bus by a later start that has no activation token (or by one of an older build).
    Q_SCRIPTABLE void Activate();
    // ... by a later start with the activation token of its launcher.
    Q_SCRIPTABLE void ActivateWithToken(const QString &activationToken);
    // ... by a later start that names files to send (absolute paths; others are left out); the
    // token may be empty.
    Q_SCRIPTABLE void SendFiles(const QStringList &files, const QString &activationToken);

Q_SIGNALS:
    // The token is empty when the later start had none.
    void activationRequested(const QString &activationToken);
    // Files that a later start named, for the send queue; its window comes up with them.
    void sendRequested(const QStringList &files, const QString &activationToken);

private:
    bool _registered = false;
};

} // namespace kestrelink
