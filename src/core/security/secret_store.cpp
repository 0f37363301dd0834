/*
 * Keeps secrets in the system keychain and falls back to a map in memory when the keychain gives
 * no usable answer. read() and write() each run one job through runJob(), and its outcome sets or
 * clears _keychainUnavailable. While that flag is set they use the map alone and start no job; a
 * job that was already running can still clear it by succeeding. checkKeychainService() can set
 * the flag early, before a first job has to run into its time-out.
 */
#include "secret_store.h"

#include "core/utils/logging.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QPointer>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <memory>

namespace kestrelink {

namespace {

// Starts a keychain job and waits until it finishes or the time runs out. The job belongs to
// `owner`, deletes itself when done, and never outlives the store even if we stop waiting.
template <typename JobT> QCoro::Task<bool> runJob(JobT *job)
{
    auto finished = std::make_shared<bool>(false);
    // Connected before start(), so that a job which finishes inside start() is noticed and not
    // awaited for the whole time-out.
    QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
    QPointer<JobT> guard(job);
    job->start();
    if (!*finished && guard) {
        co_await qCoro(job, &QKeychain::Job::finished, SecretStore::kKeychainTimeout);
    }
    // True also promises that the job object still exists, so the caller can read its error and
    // data.
    co_return *finished &&guard;
}

bool meansUnreachable(QKeychain::Error error)
{
    // EntryNotFound is a proper answer from a working keychain, so it must not switch the store to
    // memory.
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

} // namespace

SecretStore::SecretStore(QString service, QObject *parent) : QObject(parent), _service(std::move(service)) {}

void SecretStore::noteUnavailable(const QString &reason)
{
    // Only a change is logged and signalled, so repeated failures give one warning; the flag is
    // set before the signal so that slots read the new state.
    if (!_keychainUnavailable) {
        qCWarning(lcSecurity) << "keychain unavailable; secrets are kept in memory for this run only:"
                              << reason;
        _keychainUnavailable = true;
        Q_EMIT keychainUnavailableChanged();
    }
}

void SecretStore::noteAvailable()
{
    if (_keychainUnavailable) {
        _keychainUnavailable = false;
        Q_EMIT keychainUnavailableChanged();
    }
}

QCoro::Task<> SecretStore::checkKeychainService(QDBusConnection bus)
{
#ifdef Q_OS_LINUX
    using namespace Qt::StringLiterals;
    if (!bus.isConnected()) {
        _serviceMissing = true;
        noteUnavailable(u"no session bus"_s);
        co_return;
    }
    static const QStringList kKeychainServices{u"org.freedesktop.secrets"_s, u"org.kde.kwalletd5"_s,
                                               u"org.kde.kwalletd6"_s};
    constexpr int kBusTimeoutMs = 5000;
    QPointer<SecretStore> self(this);
    QStringList names;
    // Running services and those the bus can start on demand both count, since a keychain may not
    // be running yet.
    for (const auto &method : {u"ListNames"_s, u"ListActivatableNames"_s}) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, method);
        const QDBusMessage reply = co_await bus.asyncCall(call, kBusTimeoutMs);
        // The store may be destroyed during the wait, so no member may be touched before this
        // check.
        if (!self) {
            co_return;
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // The bus did not say: leave it to the keychain calls to find out.
            co_return;
        }
        names += reply.arguments().constFirst().toStringList();
    }
    const bool offered = std::any_of(kKeychainServices.begin(), kKeychainServices.end(),
                                     [&](const QString &service) { return names.contains(service); });
    if (!offered) {
        _serviceMissing = true;
        noteUnavailable(u"no Secret Service or KWallet on the session bus"_s);
    }
#else
    Q_UNUSED(bus);
    co_return;
#endif
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString key)
{
    if (_keychainUnavailable) {
        co_return _memory.contains(key) ? std::optional(_memory.value(key)) : std::nullopt;
    }
    auto *job = new QKeychain::ReadPasswordJob(_service, this);
    job->setAutoDelete(true);
    // Keeps QtKeychain from falling back to plain-text storage; the only fallback here is memory.
    job->setInsecureFallback(false);
    job->setKey(key);
    QPointer<QKeychain::ReadPasswordJob> guard(job);
    const bool done = co_await runJob(job);
    if (!done || !guard) {
        noteUnavailable(QStringLiteral("no answer"));
        co_return _memory.contains(key) ? std::optional(_memory.value(key)) : std::nullopt;
    }
    if (meansUnreachable(job->error())) {
        noteUnavailable(job->errorString());
        co_return _memory.contains(key) ? std::optional(_memory.value(key)) : std::nullopt;
    }
    noteAvailable();
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    co_return job->textData();
}

QCoro::Task<> SecretStore::write(QString key, QString secret)
{
    if (_keychainUnavailable) {
        if (secret.isEmpty()) {
            _memory.remove(key);
        } else {
            _memory.insert(key, secret);
        }
        co_return;
    }
    QKeychain::Job *job = nullptr;
    if (secret.isEmpty()) {
        auto *remove = new QKeychain::DeletePasswordJob(_service, this);
        remove->setKey(key);
        job = remove;
    } else {
        auto *store = new QKeychain::WritePasswordJob(_service, this);
        store->setKey(key);
        store->setTextData(secret);
        job = store;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QPointer<QKeychain::Job> guard(job);
    const bool done = co_await runJob(job);
    // The order matters: the job is read only once done and guard show that it exists. Deleting an
    // entry that is not there counts as success.
    if (!done || !guard || meansUnreachable(job->error())) {
        noteUnavailable(done && guard ? job->errorString() : QStringLiteral("no answer"));
        if (secret.isEmpty()) {
            _memory.remove(key);
        } else {
            _memory.insert(key, secret);
        }
        co_return;
    }
    noteAvailable();
    // The keychain now holds the current state; an older copy left in the map would come back as
    // the answer after a later failure.
    _memory.remove(key);
}

} // namespace kestrelink
