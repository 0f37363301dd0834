#pragma once

// The send queue on its own, over real files in a temporary folder: the paired phone as
// connected_phone.json there holds it (this computer's identity set as start-up sets it), the clock
// moves only when the test says, and the phone is a scripted one on loopback, the one address the
// queue may ask. A search of the LAN lists loopback alone and sends nothing beyond this computer.
#include "core/platform/desktop_identity.h"
#include "features/discovery/services/discovery_scanner.h"
#include "features/phone/services/connected_device_store.h"
#include "features/phone/services/paired_phone.h"
#include "features/sending/fake_phone.h"
#include "features/sending/services/phone_send_queue.h"
#include "features/sending/services/phone_send_queue_store.h"
#include "features/sending/services/phone_transfer_client.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

class SendQueueFixture : public QObject {
protected:
    static constexpr char kPhoneId[] = "fake-phone";

    void initFixture()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _now = QDateTime(QDate(2025, 6, 1), QTime(12, 0));
        _clock = std::make_shared<ManualClock>(_now);
        _phone = std::make_unique<ScriptedPhone>();
    }
    void cleanupFixture()
    {
        stop();
        _dir.reset();
        _phone.reset();
    }

    // A search of the LAN on loopback alone. Its datagrams go to the discovery group and the limited
    // broadcast address whatever the interfaces, so they are addressed to port 0, and the system sends
    // none of them; its HTTP half asks no host, 127.0.0.1 being no LAN address. It ends within a
    // second, having found nothing.
    static DiscoveryScanner loopbackScanner()
    {
        DiscoveryScanner::Options options;
        options.udpPort = 0;
        options.httpPort = 45656;
        options.listenWindow = std::chrono::milliseconds(200);
        return DiscoveryScanner(
            [] {
                return QList<NetworkInterfaceInfo>{{u"lo"_s, {u"127.0.0.1"_s}, true}};
            },
            options);
    }

    std::unique_ptr<QTemporaryDir> _dir;
    // The queue's time: `_now` follows the clock, which moves only by `advance`.
    QDateTime _now;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ScriptedPhone> _phone;
    const DesktopIdentity _identity{u"desktop-5f0e2c"_s, u"studio"_s};
    const DiscoveryScanner _scanner = loopbackScanner();
    std::unique_ptr<PairedPhone> _paired;
    std::unique_ptr<PhoneSendQueue> _queue;

    QString file(const QString &name) const { return QDir(_dir->path()).filePath(name); }

    void advance(std::chrono::milliseconds by)
    {
        _clock->advance(by);
        _now = _clock->now();
    }

    // Awaits a task that waits on the queue's timers, moving the clock on in steps of `step`.
    template <typename T> T awaitAdvancing(QCoro::Task<T> &&task, std::chrono::milliseconds step)
    {
        return testsupport::awaitAdvancing(std::move(task), [this, step] { advance(step); });
    }

    // Stores the scripted phone as the paired one, at `ip`:`port`.
    void writePairedPhone(const QString &ip, int port)
    {
        const Json phone{{"deviceId", kPhoneId},  {"name", "Fake"},
                         {"platform", "android"}, {"ipAddress", toStd(ip)},
                         {"port", port},          {"connectedAt", "2024-01-02T03:04:05.000Z"}};
        writeAll(file(u"connected_phone.json"_s), QByteArray::fromStdString(phone.dump()));
    }

    // The paired phone and the queue over the folder, as the app starts them: the identity, then
    // the stored phone, then the files that waited when it last ran. A second start stands for a
    // restart of the app.
    PhoneSendQueue &start()
    {
        stop();
        const QString folder = _dir->path();
        const SupportDirectoryProvider directory = [folder] {
            return folder;
        };
        _paired = std::make_unique<PairedPhone>(_clock, FileConnectedDeviceStore(directory));
        _queue = std::make_unique<PhoneSendQueue>(
            *_paired, _scanner, _clock,
            PhoneTransferClient([](const QString &ip) { return ip == u"127.0.0.1"_s; },
                                PhoneTransferClient::Timeouts()),
            PhoneSendQueueStore(directory));
        _paired->setIdentity(_identity);
        _paired->restore();
        _queue->restoreWaiting();
        return *_queue;
    }

    // Started, paired with the scripted phone.
    PhoneSendQueue &startPaired()
    {
        writePairedPhone(u"127.0.0.1"_s, _phone->fake.port());
        return start();
    }

    // The app goes: a run in progress ends at its next step.
    void stop()
    {
        if (_queue) {
            _queue->dispose();
        }
        _queue.reset();
        _paired.reset();
    }
};
