#include "secret_store.h"

#include "core/utils/logging.h"

#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace kestrelink {

namespace {

// Starts a keychain job and waits until it finishes or the time runs out. The job belongs to
// `owner`, deletes itself when done, and never outlives the store even if we stop waiting.
template <typename JobT> QCoro::Task<bool> runJob(JobT *job)
{
    auto finished = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
    QPointer<JobT> guard(job);
    job->start();
    if (!*finished && guard) {
        co_await qCoro(job, &QKeychain::Job::finished, SecretStore::kKeychainTimeout);
    }
    co_return *finished &&guard;
}

bool meansUnreachable(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

} // namespace

SecretStore::SecretStore(QString service, QObject *parent) : QObject(parent), _service(std::move(service)) {}

void SecretStore::noteUnavailable(const QString &reason)
{
    if (!_keychainUnavailable) {
        qCWarning(lcSecurity) << "keychain unavailable; secrets are kept in memory for this run only:"
                              << reason;
    }
    _keychainUnavailable = true;
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString key)
{
    if (_keychainUnavailable) {
        co_return _memory.contains(key) ? std::optional(_memory.value(key)) : std::nullopt;
    }
    auto *job = new QKeychain::ReadPasswordJob(_service, this);
    job->setAutoDelete(true);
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
    _keychainUnavailable = false;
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
    if (!done || !guard || meansUnreachable(job->error())) {
        noteUnavailable(done && guard ? job->errorString() : QStringLiteral("no answer"));
        if (secret.isEmpty()) {
            _memory.remove(key);
        } else {
            _memory.insert(key, secret);
        }
        co_return;
    }
    _keychainUnavailable = false;
    _memory.remove(key);
}

} // namespace kestrelink
