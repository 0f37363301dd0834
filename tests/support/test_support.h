#pragma once

#include "core/utils/io_error.h"
#include "core/utils/json_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <exception>
#include <optional>
#include <type_traits>

namespace testsupport {

// Runs a task to completion on a nested event loop (at most 60 s) and hands back its value or
// rethrows its exception.
template <typename T> T await(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace(true);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(std::chrono::seconds(60), &loop, [&] {
            if (!done) {
                qFatal("a task did not finish within 60 s");
            }
        });
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// Awaits a task that waits on a test clock's timers: real time passes in steps of 25 ms, so that
// peers (on loopback or in other processes) can answer, and `advance` moves the clock on between
// them; at most 600 steps.
template <typename T, typename Advance> T awaitAdvancing(QCoro::Task<T> &&task, Advance advance)
{
    for (int i = 0; i < 600 && !task.isReady(); ++i) {
        QTest::qWait(25);
        if (!task.isReady()) {
            advance();
        }
    }
    return await(std::move(task));
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

// Sets an environment variable for the life of the object and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : _name(name), _had(qEnvironmentVariableIsSet(name))
    {
        _old = qgetenv(name);
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnv()
    {
        if (_had) {
            qputenv(_name, _old);
        } else {
            qunsetenv(_name);
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *_name;
    bool _had;
    QByteArray _old;
};

// A fresh home folder with the XDG folders inside it, so that the standard locations (Documents, the
// application data folder) resolve into a temporary tree.
class TemporaryHome {
public:
    TemporaryHome()
        : _home("HOME", _dir.path().toUtf8()),
          _config("XDG_CONFIG_HOME", (_dir.path() + QStringLiteral("/.config")).toUtf8()),
          _data("XDG_DATA_HOME", (_dir.path() + QStringLiteral("/.local/share")).toUtf8()),
          _profile("USERPROFILE", QByteArray())
    {
    }
    QString path() const { return _dir.path(); }
    QString supportDirectory() const { return _dir.path() + QStringLiteral("/.local/share/Kestrelink"); }

private:
    QTemporaryDir _dir;
    ScopedEnv _home;
    ScopedEnv _config;
    ScopedEnv _data;
    ScopedEnv _profile;
};

} // namespace testsupport
