/*
 * Remembers that the window's content was asked for, so that repeated calls to wantContent notify
 * QML just once.
 */
#include "shell_requests.h"

#include "core/ui/qml_singleton.h"

namespace kestrelink {

ShellRequests::ShellRequests(QObject *parent) : QObject(parent) {}

ShellRequests *ShellRequests::create(QQmlEngine *, QJSEngine *)
{
    return QmlSingleton<ShellRequests>::create();
}

void ShellRequests::wantContent()
{
    if (!_contentWanted) {
        _contentWanted = true;
        Q_EMIT contentWantedChanged();
    }
}

} // namespace kestrelink
