#include "ftp_root.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// True when the normalised absolute `path` is `root` or lies below it, component by component.
bool isAtOrBelow(const QString &path, const QString &root)
{
    const QStringList pathParts = path.split(u'/', Qt::SkipEmptyParts);
    const QStringList rootParts = root.split(u'/', Qt::SkipEmptyParts);
    if (pathParts.size() < rootParts.size()) {
        return false;
    }
    for (qsizetype i = 0; i < rootParts.size(); ++i) {
        if (pathParts[i].compare(rootParts[i], kPathCase) != 0) {
            return false;
        }
    }
    return !pathParts.contains(u".."_s);
}

bool entryExists(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

} // namespace

FtpRoot::FtpRoot(const QString &folder)
    : _root(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())),
      _realRoot(QFileInfo(_root).canonicalFilePath())
{
}

QString FtpRoot::resolve(const QString &cwd, const QString &argument) const
{
    if (argument.isEmpty()) {
        return cwd;
    }
    QString relative = argument;
    relative.replace(u'\\', u'/');
    QString base = cwd;
    if (relative.startsWith(u'/')) {
        base = _root;
        relative.remove(0, 1);
    }
    return QDir::cleanPath(QDir::isAbsolutePath(relative) ? relative : base + u'/' + relative);
}

bool FtpRoot::contains(const QString &path) const
{
    if (path.contains(QChar(u'\0')) || !isAtOrBelow(path, _root) || _realRoot.isEmpty()) {
        return false;
    }
    // What counts is where the path really leads: the nearest part of it that exists, with every
    // link on the way resolved, must still be inside the root.
    QFileInfo existing(path);
    while (!entryExists(existing)) {
        existing = QFileInfo(existing.absolutePath());
    }
    const QString real = existing.canonicalFilePath();
    return !real.isEmpty() && isAtOrBelow(real, _realRoot);
}

QString FtpRoot::ftpPath(const QString &folder) const
{
    if (folder == _root) {
        return u"/"_s;
    }
    return u'/' + QDir(_root).relativeFilePath(folder).replace(u'\\', u'/');
}

} // namespace kestrelink
