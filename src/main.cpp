#include "app/app.h"
#include "app/app_translations.h"
#include "app/command_line.h"
#include "app/icon_font.h"
#include "app/single_instance.h"
#include "app/termination_signal_handler.h"
#include "core/platform/descriptor_budget.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <optional>
#include <string_view>

#include "app/qml_plugins.h"

namespace {

// --version and --help answer at once: no window, no display needed, nothing started. Every other
// argument is left to Qt, as before.
bool answeredCommandLine(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--") {
            break; // what follows names files
        }
        if (argument == "--version") {
            std::printf("Kestrelink %s (build %s)\n", KESTRELINK_VERSION, KESTRELINK_BUILD_NUMBER);
            return true;
        }
        if (argument == "--help" || argument == "-h") {
            std::printf("Usage: kestrelink [--send] [FILE...]\n"
                        "       kestrelink --version | --help\n"
                        "Moves files between your phone and this computer over the local network.\n"
                        "Starting it again while it runs brings its window forward.\n"
                        "\n"
                        "Files named on the command line join the send queue of the running app (which\n"
                        "starts if it is not running) and its window opens on Send Files; they go to the\n"
                        "phone when you press Send there. Names that are not regular files are reported\n"
                        "and left out.\n"
                        "\n"
                        "Options:\n"
                        "  --send      the files that follow are for the phone (as when named alone)\n"
                        "  --          every argument that follows is a file, even one that starts with -\n"
                        "  --version   prints the version and ends\n"
                        "  --help      prints this text and ends\n");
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

    // The files named for the phone; what cannot be sent is told here (and in the window), in the
    // user's language.
    std::optional<kestrelink::AppTranslations> translations(std::in_place);
    const auto tell = [](const QString &text) {
        std::fprintf(stderr, "kestrelink: %s\n", qPrintable(text));
    };
    const auto translated = [](const char *text) {
        return QCoreApplication::translate("CommandLine", text);
    };
    const kestrelink::CommandLine::Request request =
        kestrelink::CommandLine::parse(QApplication::arguments(), QDir::currentPath());
    if (!request.error.isEmpty()) {
        tell(request.error);
        std::fprintf(stderr, "%s\n",
                     qPrintable(translated(QT_TRANSLATE_NOOP("CommandLine", "Try kestrelink --help."))));
        return 2;
    }
    for (const QString &why : request.refused) {
        tell(why);
    }
    const bool nothingToSend = !request.files.isEmpty() && request.refused.size() == request.files.size();
    if (nothingToSend) {
        tell(translated(QT_TRANSLATE_NOOP("CommandLine", "no file to send")));
    }

    // A second start raises the running app's window, hands it the files and ends.
    kestrelink::SingleInstance instance;
    switch (instance.claim(request.files)) {
    case kestrelink::SingleInstance::Claim::handedOver:
        return nothingToSend ? 1 : 0;
    case kestrelink::SingleInstance::Claim::unanswered:
        tell(translated(QT_TRANSLATE_NOOP(
            "CommandLine", "the running Kestrelink did not answer; the files may not have reached it")));
        return 1;
    case kestrelink::SingleInstance::Claim::handedOverWithoutFiles:
        tell(translated(QT_TRANSLATE_NOOP(
            "CommandLine", "the running Kestrelink takes no files from the command line; restart it")));
        return 1;
    case kestrelink::SingleInstance::Claim::first:
        break;
    }
    // The app installs its own.
    translations.reset();
    kestrelink::TerminationSignalHandler termination;
    kestrelink::KestrelinkApp app;
    QObject::connect(&instance, &kestrelink::SingleInstance::activationRequested, &app,
                     &kestrelink::KestrelinkApp::raiseWindow);
    // Queued: the later start has its answer at once, before the window does the work.
    QObject::connect(&instance, &kestrelink::SingleInstance::sendRequested, &app,
                     &kestrelink::KestrelinkApp::sendFiles, Qt::QueuedConnection);
    // An app that is ending takes no more files: a later start then runs on its own.
    QObject::connect(&app, &kestrelink::KestrelinkApp::disposed, &instance,
                     &kestrelink::SingleInstance::release);
    if (!app.start()) {
        return 1;
    }
    if (!request.files.isEmpty()) {
        app.sendFiles(request.files);
    }
    return QApplication::exec();
}
