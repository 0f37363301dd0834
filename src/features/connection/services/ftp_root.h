#pragma once

#include <QString>

namespace kestrelink {

// The folder an FTP session serves, and the paths its commands name: resolved against the session's
// current folder, and kept inside the root both by their text and by where their links really lead.
class FtpRoot {
public:
    explicit FtpRoot(const QString &folder);

    // The root as an absolute, normalised path.
    const QString &path() const { return _root; }
    // The absolute, normalised path that a command's argument names from the folder `cwd`: an
    // argument that starts with "/" is taken from the root, backslashes count as slashes, and an empty
    // argument names `cwd` itself. Not checked: see `contains`.
    QString resolve(const QString &cwd, const QString &argument) const;
    // True when `path` is the root or below it, both by its text and by where its links really lead.
    bool contains(const QString &path) const;
    // How a client sees `folder`: "/" for the root, "/a/b" below it.
    QString ftpPath(const QString &folder) const;

private:
    QString _root;
    // Where the root really is, links resolved.
    QString _realRoot;
};

} // namespace kestrelink
