#include "app/app.h"
#include "app/icon_font.h"
#include "app/single_instance.h"
#include "app/termination_signal_handler.h"
#include "core/platform/descriptor_budget.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

#include "app/qml_plugins.h"

namespace {

// --version and --help answer at once: no window, no display needed, nothing started. Every other
// argument is left to Qt, as before.
bool answeredCommandLine(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--version") {
            std::printf("Kestrelink %s (build %s)\n", KESTRELINK_VERSION, KESTRELINK_BUILD_NUMBER);
            return true;
        }
        if (argument == "--help" || argument == "-h") {
            std::printf("Usage: kestrelink [--version] [--help]\n"
                        "Moves files between your phone and this computer over the local network.\n"
                        "Starting it again while it runs brings its window forward.\n");
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (answeredCommandLine(argc, argv)) {
        return 0;
    }
    // Every connection the servers hold is a descriptor: take all the system allows.
    kestrelink::DescriptorBudget::raiseSoftLimitToHard();
    QApplication::setApplicationName(QStringLiteral("Kestrelink"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrelink"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRELINK_VERSION));
    QApplication::setDesktopFileName(kestrelink::SingleInstance::kAppId);
    kestrelink::IconFont::preferTrueType();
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
