#pragma once

#include <QString>
#include <QStringList>

namespace kestrelink {

// The files that a start of the program names for the phone: "kestrelink FILE..." or
// "kestrelink --send FILE..." (what a file manager's "Open With" and "Send to phone" entries run).
class CommandLine {
public:
    struct Request {
        // Every file named, as an absolute path, in the order given; a file:// URL as its local path.
        QStringList files;
        // Those of them that cannot be sent, each with why ("…: no such file").
        QStringList refused;
        // An argument the program does not know; empty when all were understood.
        QString error;
    };

    // `arguments` as QCoreApplication::arguments() gives them (the program first, Qt's own options
    // already taken out); relative paths are taken from `workingDirectory`.
    static Request parse(const QStringList &arguments, const QString &workingDirectory);
    // Why `path` cannot join the send queue, or empty when it can (an existing, non-empty regular file,
    // as the queue takes them).
    static QString refusal(const QString &path);
};

} // namespace kestrelink
