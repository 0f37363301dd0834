#include "app/app.h"
#include "app/termination_signal_handler.h"

#include <QApplication>

#include "app/qml_plugins.h"

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("Kestrelink"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrelink"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRELINK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kestrelink"));
    QApplication application(argc, argv);

    kestrelink::TerminationSignalHandler termination;
    kestrelink::KestrelinkApp app;
    if (!app.start()) {
        return 1;
    }
    return QApplication::exec();
}
