/*
 * Resolves the platform's application data location and turns an empty answer into an IoError; it
 * creates no folder.
 */
#include "app_support_directory.h"

#include "core/utils/io_error.h"

#include <QStandardPaths>

namespace kestrelink {

QString appSupportDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty()) {
        throw IoError(QStringLiteral("No application data folder is available"));
    }
    return path;
}

} // namespace kestrelink
