/*
 * Brings a signal into the Qt event loop through a socket pair: the signal handler writes a byte
 * to one end, the notifier on the other end wakes, and handle closes the windows and quits. The
 * pair is file-wide state, so it serves one instance at a time.
 */
#include "termination_signal_handler.h"

#include "core/utils/logging.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kestrelink {

namespace {
#ifndef Q_OS_WIN
int signalPipe[2] = {-1, -1};

// Can interrupt the program anywhere, so it does nothing but write, which is async-signal-safe; Qt
// calls and logging are not.
extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}
#endif
} // namespace

TerminationSignalHandler::TerminationSignalHandler(QObject *parent) : QObject(parent)
{
#ifndef Q_OS_WIN
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qCWarning(lcApp) << "termination signals are not handled";
        return;
    }
    _notifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignalHandler::handle);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
#endif
}

TerminationSignalHandler::~TerminationSignalHandler()
{
#ifndef Q_OS_WIN
    if (!_notifier) {
        return;
    }
    // The default actions come back first; a signal after the close would otherwise write to a
    // dead descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    // The notifier must go while its descriptor is still open.
    _notifier.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
#endif
}

void TerminationSignalHandler::handle()
{
#ifndef Q_OS_WIN
    char byte = 0;
    // Takes the byte out; left there, it would make the notifier fire again.
    [[maybe_unused]] const auto read = ::read(signalPipe[1], &byte, 1);
#endif
    qCDebug(lcApp) << "termination requested; closing the window";
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        window->close();
    }
    QGuiApplication::quit();
}

} // namespace kestrelink
