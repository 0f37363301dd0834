/*
 * Carries out desktop requests as coroutines, so that the event loop runs on while a dialog is
 * open or a file manager has yet to answer. Dialogs and processes live in the coroutine's frame
 * until their result is in. Outside Windows, showing a file or a folder goes through one D-Bus
 * helper; on Windows a program is started instead. Failure and cancelling come back as false, none
 * or an empty list, not as an exception.
 */
#include "system_desktop_platform.h"

#include "core/utils/logging.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#ifndef Q_OS_WIN
#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#endif

#include <memory>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {
#ifndef Q_OS_WIN
constexpr int kFileManagerTimeoutMs = 5000;

// Asks the file manager over the session bus to show one path: `ShowItems` selects a file in its
// folder, `ShowFolders` opens a folder. False when no file manager answered.
QCoro::Task<bool> askFileManager(QString method, QString path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is nobody to ask, so the caller gets the same false as for a
    // refusal.
    if (!bus.isConnected()) {
        co_return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                       u"org.freedesktop.FileManager1"_s, method);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // A file manager that stays silent past the timeout also yields an error message, so the wait
    // ends and the check below covers it.
    const QDBusMessage reply = co_await bus.asyncCall(call, kFileManagerTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCDebug(lcPlatform) << "file manager did not take" << method << reply.errorName();
        co_return false;
    }
    co_return true;
}
#endif
} // namespace

DesktopPlatform &DesktopPlatform::system()
{
    // Built on the first call and kept until the program ends, so the reference may be held.
    static SystemDesktopPlatform platform;
    return platform;
}

QCoro::Task<std::optional<QString>> SystemDesktopPlatform::pickDirectory(QString title)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // `open` returns at once, unlike `exec`; `finished` can come only after the user acts, when
    // the wait below is already in place.
    dialog->open();
    const auto result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        co_return std::nullopt;
    }
    const QString chosen = dialog->selectedFiles().constFirst().trimmed();
    co_return chosen.isEmpty() ? std::nullopt : std::optional(QDir::toNativeSeparators(chosen));
}

QCoro::Task<QStringList> SystemDesktopPlatform::pickFiles(QString title)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->open();
    const auto result = co_await qCoro(dialog.get(), &QDialog::finished);
    // Cancelling gives an empty list, which the caller can't tell from a choice of nothing.
    if (result != QDialog::Accepted) {
        co_return {};
    }
    QStringList chosen;
    for (const QString &file : dialog->selectedFiles()) {
        if (!file.isEmpty()) {
            chosen.append(QDir::toNativeSeparators(file));
        }
    }
    co_return chosen;
}

QCoro::Task<bool> SystemDesktopPlatform::openPath(QString path)
{
    // True means that the request was handed to the desktop, not that an application has shown the
    // path.
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QCoro::Task<bool> SystemDesktopPlatform::revealFile(QString path)
{
#ifdef Q_OS_WIN
    QProcess explorer;
    explorer.start(u"explorer"_s, {u"/select,"_s, QDir::toNativeSeparators(path)});
    const bool started = co_await qCoro(explorer).waitForStarted();
    if (started) {
        // Destroying a QProcess kills a program that still runs, so the frame must outlast
        // explorer. The exit code is not read: the result tells whether it started.
        co_await qCoro(explorer).waitForFinished(-1);
    }
    co_return started;
#else
    co_return co_await askFileManager(u"ShowItems"_s, std::move(path));
#endif
}

QCoro::Task<bool> SystemDesktopPlatform::showFolder(QString path)
{
#ifdef Q_OS_WIN
    // Explorer is what opening a folder starts there: `openPath` does it.
    Q_UNUSED(path);
    co_return false;
#else
    co_return co_await askFileManager(u"ShowFolders"_s, std::move(path));
#endif
}

QCoro::Task<bool> SystemDesktopPlatform::openFirewallSettings()
{
#ifdef Q_OS_WIN
    QProcess control;
    control.start(u"control"_s, {u"firewall.cpl"_s});
    const bool started = co_await qCoro(control).waitForStarted();
    if (started) {
        // Waits without a limit for the same reason as in `revealFile`.
        co_await qCoro(control).waitForFinished(-1);
    }
    co_return started;
#else
    for (const auto &tool : {u"firewall-config"_s, u"gufw"_s}) {
        const QString program = QStandardPaths::findExecutable(tool);
        // A tool that is not installed, or fails to start, passes the turn to the next one. A
        // detached tool outlives this call, so nothing waits for it here.
        if (!program.isEmpty() && QProcess::startDetached(program, {})) {
            co_return true;
        }
    }
    co_return false;
#endif
}

} // namespace kestrelink
