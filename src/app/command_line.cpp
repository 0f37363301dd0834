/*
 * Turns the arguments into absolute paths and checks each against the file system as it is read. A
 * refused file stays in the list and parsing goes on, whereas an unknown option ends it at once.
 */
#include "command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kestrelink {

CommandLine::Request CommandLine::parse(const QStringList &arguments, const QString &workingDirectory)
{
    Request request;
    const QDir base(workingDirectory);
    bool onlyFiles = false; // after "--", every argument is a file
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (!onlyFiles && argument == u"--"_s) {
            onlyFiles = true;
            continue;
        }
        // Changes nothing: files are taken the same way with or without it.
        if (!onlyFiles && argument == u"--send"_s) {
            continue;
        }
        // A lone "-" counts as a file name; a name such as "-a.txt" needs "--" before it.
        if (!onlyFiles && argument.startsWith(u'-') && argument != u"-"_s) {
            // The files read so far stay in the request, so callers must look at the error first.
            request.error = QCoreApplication::translate("CommandLine", "unknown option: %1").arg(argument);
            return request;
        }
        QString path = argument;
        // A file manager's URL of a local file; a name that merely starts so stays a name.
        if (argument.startsWith(u"file://"_s)) {
            const QUrl url(argument);
            if (url.isLocalFile() && (url.host().isEmpty() || url.host() == u"localhost"_s)) {
                path = url.toLocalFile();
            }
        }
        // From /data/in, "../a.txt" becomes /data/a.txt; an absolute path ignores the base.
        path = QDir::cleanPath(base.absoluteFilePath(path));
        request.files.append(path);
        if (const QString why = refusal(path); !why.isEmpty()) {
            request.refused.append(why);
        }
    }
    return request;
}

// The first check that fails gives the reason. Links are followed, so a dangling one counts as
// missing.
QString CommandLine::refusal(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return QCoreApplication::translate("CommandLine", "%1: no such file").arg(path);
    }
    if (!info.isFile()) {
        return QCoreApplication::translate("CommandLine", "%1: not a regular file").arg(path);
    }
    if (info.size() == 0) {
        return QCoreApplication::translate("CommandLine", "%1: the file is empty").arg(path);
    }
    if (!info.isReadable()) {
        return QCoreApplication::translate("CommandLine", "%1: the file cannot be read").arg(path);
    }
    return {};
}

} // namespace kestrelink
