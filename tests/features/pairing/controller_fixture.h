#pragma once

// A pairing controller over real files in a temporary folder, with a fixed interface list and a
// clock the test moves, and small helpers to talk to its HTTP API on loopback.
#include "core/platform/save_folder_service.h"
#include "features/pairing/pairing_controller.h"
#include "support/manual_clock.h"
#include "support/raw_http_client.h"
#include "support/test_support.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

class ControllerFixture : public QObject {
protected:
    void initFixture()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _now = QDateTime(QDate(2025, 6, 1), QTime(12, 0));
        _clock = std::make_shared<ManualClock>(_now);
        writeSettings(0);
    }
    void cleanupFixture()
    {
        if (_controller) {
            _controller->dispose();
        }
        _controller.reset();
        _dir.reset();
    }

    // Lets a test adjust the environment before the controller is made.
    std::function<void(PairingController::Environment &)> _adjust;

    // For sending to a scripted phone on loopback: the send queue may ask 127.0.0.1 (besides the LAN
    // addresses it always may), and a search for the phone on the LAN finds nothing, and soon.
    static void sendToLoopbackPhone(PairingController::Environment &environment)
    {
        environment.phoneAddressCheck = [](const QString &ip) {
            return ip == u"127.0.0.1"_s || LanAddressResolver::isUsableLanIpv4(ip);
        };
        environment.scanner.listenWindow = std::chrono::milliseconds(200);
        environment.scanner.udpPort = 45657;
        environment.scanner.httpPort = 45656;
    }

    std::unique_ptr<QTemporaryDir> _dir;
    // The controller's time: `_now` follows the clock, which moves only by `advance`.
    QDateTime _now;
    std::shared_ptr<ManualClock> _clock;

    void advance(std::chrono::milliseconds by)
    {
        _clock->advance(by);
        _now = _clock->now();
    }

    // Awaits a task that waits on the controller's timers, moving the clock on in steps of `step`.
    template <typename T> T awaitAdvancing(QCoro::Task<T> &&task, std::chrono::milliseconds step)
    {
        return testsupport::awaitAdvancing(std::move(task), [this, step] { advance(step); });
    }

    // A request answered only once the controller's clock has moved on by `wait`.
    RawResponse postWhileTimePasses(const QByteArray &path, const QByteArray &body,
                                    std::chrono::milliseconds wait)
    {
        RawHttpClient client;
        if (!await(client.connect(static_cast<quint16>(_controller->advertisedPort())))) {
            return {};
        }
        client.send(request("POST", path, body));
        QTest::qWait(200);
        advance(wait);
        return await(client.read()).value_or(RawResponse{});
    }
    std::unique_ptr<SaveFolderService> _saveFolder;
    std::unique_ptr<ReceivedFilesStore> _received;
    std::unique_ptr<PairingController> _controller;

    QString file(const QString &name) const { return QDir(_dir->path()).filePath(name); }

    void writeSettings(int preferredPort)
    {
        writeAll(file(u"connection_settings.json"_s),
                 "{\"preferredPort\": " + QByteArray::number(preferredPort) + "}");
    }

    void writePairedPhone(const char *deviceId, const char *ip = "127.0.0.1")
    {
        writeAll(file(u"connected_phone.json"_s),
                 QByteArray("{\"deviceId\":\"") + deviceId +
                     "\",\"name\":\"Old Phone\",\"platform\":\"android\","
                     "\"ipAddress\":\"" +
                     ip + "\",\"port\":5656,\"connectedAt\":\"2024-01-02T03:04:05.000Z\"}");
    }

    PairingController &start()
    {
        PairingController &controller = make();
        await(controller.start());
        return controller;
    }

    // The controller over the fixture's files, not started yet.
    PairingController &make()
    {
        const QString folder = _dir->path();
        PairingController::Environment environment;
        environment.supportDirectory = [folder] {
            return folder;
        };
        environment.interfaces = [] {
            return QList<NetworkInterfaceInfo>{{u"eth0"_s, {u"192.168.1.5"_s}}};
        };
        environment.hostName = [] {
            return u"studio"_s;
        };
        environment.clock = _clock;
        if (_adjust) {
            _adjust(environment);
        }
        const QString inbox = QDir(folder).filePath(u"inbox"_s);
        _saveFolder = std::make_unique<SaveFolderService>(
            [inbox]() -> QCoro::Task<std::optional<QString>> { co_return inbox; });
        _received = std::make_unique<ReceivedFilesStore>(*_saveFolder, [folder] { return folder; });
        _controller = std::make_unique<PairingController>(*_received, *_saveFolder, environment);
        return *_controller;
    }

    RawResponse send(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        RawHttpClient client;
        if (!await(client.connect(static_cast<quint16>(_controller->advertisedPort())))) {
            return {};
        }
        client.send(request(method, path, body));
        return await(client.read()).value_or(RawResponse{});
    }
    RawResponse post(const QByteArray &path, const QByteArray &body) { return send("POST", path, body); }
    RawResponse get(const QByteArray &path) { return send("GET", path); }

    QString errorOf(const RawResponse &response) const
    {
        const Json json = response.json();
        return json.contains("error") ? jtext(json["error"]) : QString();
    }
};
