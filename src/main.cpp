#include "app/app.h"
#include "app/single_instance.h"
#include "app/termination_signal_handler.h"

#include <QApplication>

#include "app/qml_plugins.h"

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("Kestrelink"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrelink"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRELINK_VERSION));
    QApplication::setDesktopFileName(kestrelink::SingleInstance::kAppId);
    QApplication application(argc, argv);

    // A second start raises the running app's window and ends.
    kestrelink::SingleInstance instance;
    if (instance.claim() == kestrelink::SingleInstance::Claim::handedOver) {
        return 0;
    }
    kestrelink::TerminationSignalHandler termination;
    kestrelink::KestrelinkApp app;
    QObject::connect(&instance, &kestrelink::SingleInstance::activationRequested, &app,
                     &kestrelink::KestrelinkApp::raiseWindow);
    if (!app.start()) {
        return 1;
    }
    return QApplication::exec();
}
