/*
 * Lets one process per session own a bus name and passes later starts on to it. claim exports the
 * object, tries for the name and, on losing it, calls the owner's SendFiles, ActivateWithToken or
 * Activate, which turn the call into a signal there. Those calls block, each for at most the
 * timeout. release undoes a successful claim.
 */
#include "single_instance.h"

#include "core/utils/logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>

#include <utility>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {
// A running app that does not answer within this time is taken as gone.
constexpr int kActivateTimeoutMs = 1000;
} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    // Clearing the flag as it is read lets release be called early and again from the destructor;
    // a start that did not get the name gives up nothing.
    if (std::exchange(_registered, false)) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kObjectPath);
        bus.unregisterService(kAppId);
    }
}

SingleInstance::Claim SingleInstance::claim(const QStringList &files)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcApp) << "no session bus; more than one app may start";
        return Claim::first;
    }
    // The object goes up before the name, so a later start that finds the name taken also finds
    // the object to call.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        return Claim::first;
    }
    // Without queueing, a start that loses is told so at once and does not become the owner later,
    // when the holder quits.
    const auto reply = bus.interface()->registerService(kAppId, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        _registered = true;
        return Claim::first;
    }
    bus.unregisterObject(kObjectPath);
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QString unknownMethod = u"org.freedesktop.DBus.Error.UnknownMethod"_s;
    QDBusMessage answer;
    if (!files.isEmpty()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kAppId, kObjectPath, kAppId, u"SendFiles"_s);
        call << files << token;
        answer = bus.call(call, QDBus::Block, kActivateTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage) {
            qCDebug(lcApp) << "the app already runs in this session; it was given" << files.size() << "files";
            return Claim::handedOver;
        }
        if (answer.errorName() == u"org.freedesktop.DBus.Error.NoReply"_s) {
            qCWarning(lcApp) << "the app holding" << kAppId << "did not answer in time";
            return Claim::unanswered;
        }
        // Only an unknown method goes on to the calls below, which raise the window without the
        // files; with another error this start carries on by itself.
        if (answer.errorName() != unknownMethod) {
            qCWarning(lcApp) << "the app holding" << kAppId << "did not answer:" << answer.errorMessage();
            return Claim::first;
        }
    }
    // Reached without files, or after SendFiles proved unknown; an empty token leads straight to
    // Activate.
    if (!token.isEmpty()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kAppId, kObjectPath, kAppId, u"ActivateWithToken"_s);
        call << token;
        answer = bus.call(call, QDBus::Block, kActivateTimeoutMs);
    }
    // A running app of an older build knows only Activate.
    if (token.isEmpty() || answer.errorName() == unknownMethod) {
        const QDBusMessage call = QDBusMessage::createMethodCall(kAppId, kObjectPath, kAppId, u"Activate"_s);
        answer = bus.call(call, QDBus::Block, kActivateTimeoutMs);
    }
    if (answer.type() == QDBusMessage::ReplyMessage) {
        qCDebug(lcApp) << "the app already runs in this session; its window was raised";
        return files.isEmpty() ? Claim::handedOver : Claim::handedOverWithoutFiles;
    }
    qCWarning(lcApp) << "the app holding" << kAppId << "did not answer:" << answer.errorMessage();
    return Claim::first;
}

void SingleInstance::Activate()
{
    Q_EMIT activationRequested({});
}

void SingleInstance::ActivateWithToken(const QString &activationToken)
{
    Q_EMIT activationRequested(activationToken);
}

void SingleInstance::SendFiles(const QStringList &files, const QString &activationToken)
{
    // A relative path would be taken from this app's working folder, not the caller's.
    QStringList absolute;
    // Of "a.txt" and "/tmp/a.txt" only the second is kept; the signal goes out even if nothing is
    // left.
    for (const QString &file : files) {
        if (QDir::isAbsolutePath(file)) {
            absolute.append(file);
        }
    }
    Q_EMIT sendRequested(absolute, activationToken);
}

} // namespace kestrelink
