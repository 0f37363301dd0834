// Fuzzes the paths that FTP commands name, as a session resolves them against its root and its current
// folder: one command per line, "CWD x", "CDUP" or any other verb with its argument (RETR, STOR, SIZE
// and the rest resolve theirs the same way). The root holds folders, a file, a link that leads inside,
// a link that leads out of it, a link to nowhere, and names with backslashes and drive letters;
// a folder beside it holds what must never be reached.
// Checks, besides crashes and leaks:
// - a path that the root lets through is the root or below it, with no ".." part, and where it really
//   leads (the nearest existing part, every link resolved by the C library) is inside the real root;
// - the current folder never leaves the root;
// - the path a client is shown starts with "/" and has no ".." part.
#include "features/connection/services/ftp_root.h"
#include "fuzz_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

using kestrelink::FtpRoot;
using kestrelink::fuzz::require;

namespace {

QString g_base;

void makeTree()
{
    g_base = QDir::tempPath() + QStringLiteral("/kestrelink-ftp-paths-") + QString::number(::getpid());
    QDir().mkpath(g_base + QStringLiteral("/root/a/b"));
    QDir().mkpath(g_base + QStringLiteral("/outside/deep"));
    QDir().mkpath(g_base + QStringLiteral("/root/C:/x"));
    QDir().mkpath(g_base + QStringLiteral("/root/back\\slash"));
    for (const char *file : {"/root/a/f.txt", "/outside/secret.txt"}) {
        QFile f(g_base + QString::fromLatin1(file));
        require(f.open(QIODevice::WriteOnly), "the fixture is written");
    }
    QFile::link(g_base + QStringLiteral("/outside"), g_base + QStringLiteral("/root/a/out"));
    QFile::link(QStringLiteral("../../outside/secret.txt"), g_base + QStringLiteral("/root/a/secret"));
    QFile::link(QStringLiteral("a/b"), g_base + QStringLiteral("/root/in"));
    QFile::link(QStringLiteral("/nonexistent/kestrelink"), g_base + QStringLiteral("/root/gone"));
    QFile::link(QStringLiteral("loop"), g_base + QStringLiteral("/root/loop"));
}

// Where `path` really leads, by the C library: the nearest existing part with its links resolved.
QString realNearest(QString path)
{
    for (int i = 0; i < 256; ++i) {
        char resolved[PATH_MAX];
        if (::realpath(QFile::encodeName(path).constData(), resolved)) {
            return QFile::decodeName(resolved);
        }
        // A link that leads nowhere (or into a loop) exists as a link: what it is matters no further
        // than its folder, which is checked instead.
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path) {
            return {};
        }
        path = parent;
    }
    return {};
}

bool hasDotDot(const QString &path)
{
    return path.split(u'/').contains(QStringLiteral(".."));
}

bool isAtOrBelow(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root + u'/');
}

void checkInside(const FtpRoot &root, const QString &realRoot, const QString &path)
{
    if (!root.contains(path)) {
        return;
    }
    require(isAtOrBelow(path, root.path()) && !hasDotDot(path), "a path outside the root is let through");
    const QString real = realNearest(path);
    require(real.isEmpty() || isAtOrBelow(real, realRoot),
            "a path that leads out of the root is let through");
    const QString shown = root.ftpPath(path);
    require(shown.startsWith(u'/') && !hasDotDot(shown), "a client is shown a path outside the root");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    makeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const FtpRoot root(g_base + QStringLiteral("/root"));
    static const QString realRoot = QFileInfo(root.path()).canonicalFilePath();
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString cwd = root.path();
    int commands = 0;
    for (const QByteArray &raw : input.split('\n')) {
        if (++commands > 64) {
            break;
        }
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype blank = line.indexOf(u' ');
        const QString verb = (blank < 0 ? line : line.left(blank)).toUpper();
        const QString argument = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
        const QString path = verb == QStringLiteral("CDUP") ? QDir::cleanPath(cwd + QStringLiteral("/.."))
                                                            : root.resolve(cwd, argument);
        checkInside(root, realRoot, path);
        if ((verb == QStringLiteral("CWD") || verb == QStringLiteral("CDUP")) && root.contains(path) &&
            QFileInfo(path).isDir()) {
            cwd = path;
        }
        require(root.contains(cwd), "the current folder left the root");
    }
    return 0;
}
