#pragma once

#include "app_under_soak.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>

#include <memory>
#include <random>
#include <vector>

namespace soak {

// The crash-and-soak run: a seeded sequence of random steps against the real application in host 1
// of a simulated LAN, with the phone peer in host 2. After every step it checks what a user would
// see: each file the app told the phone it had saved is byte-exact on disk and listed once; every
// state file parses; the files dropped for the phone are sent or still in the list; and, over each
// life of the app, its memory, descriptors and threads come back to their level.
class SoakRun {
public:
    struct Options {
        quint64 seed = 1;
        int steps = 40;
        qint64 maxBytes = 2 << 20;
        QString work;           // a folder of the run's own; home/Documents/Kestrelink is the save folder
        QString build;          // bin/kestrelink, bin/phone_peer, plugins/
        QString sandbox;        // tests/support/sandbox (for "exec 2")
        qint64 saveFsBytes = 0; // size of the save folder's own file system (for filling it)
    };

    explicit SoakRun(Options options);
    ~SoakRun();

    // Runs every step; answers the exit code (0: nothing lost, nothing leaked).
    int run();

private:
    struct Completed {
        QString name;
        QString path;
        QByteArray hash;
        qint64 size = 0;
        bool retired = false; // deleted by the user after it was checked
    };
    struct Life {
        int start = 0; // step at which it began
        int steps = 0;
        // Samples taken while nothing was in flight; the life's level at its start and at its end is
        // the least of its first and of its last three.
        std::vector<AppUnderSoak::Resources> quiet;
        // The most seen after any step (memory: the process's own high-water mark).
        AppUnderSoak::Resources peak;
        AppUnderSoak::Resources first() const;
        AppUnderSoak::Resources last() const;
    };
    struct PhoneRun {
        int exitCode = -1;
        std::vector<QJsonObject> lines;
        QString savedPath; // from a 200 answer to the upload
        int uploadStatus = 0;
    };

    // --- the steps --------------------------------------------------------------------------------
    QString step(int index);
    QString receive(int index, const QString &variant);
    QString send(int index, const QString &variant);
    QString ftp(int index);
    QString killApp(int index);
    QString restartPhone();

    // --- the phone --------------------------------------------------------------------------------
    QStringList phoneSendArgs(const QString &source) const;
    PhoneRun runPhone(const QStringList &args, int ms);
    std::unique_ptr<QProcess> startPhone(const QStringList &args);
    static PhoneRun finishPhone(QProcess &process);
    bool startPhoneServer();
    // The phone's Wi-Fi: down drops every packet of its connections without a word.
    void setPhoneLink(bool up);
    // A completed upload as the phone saw it: checked at once against the source.
    QString acceptCompletion(const QString &name, const QString &source, const PhoneRun &run);

    // --- sending ----------------------------------------------------------------------------------
    QJsonObject waitForBatchEnd(int ms);
    QString checkQueue(const QJsonObject &queue);

    // --- checks -----------------------------------------------------------------------------------
    void checkAfterStep(int index, bool afterRestart);
    void checkStateFiles(int index);
    void checkCompleted(int index, bool rehash);
    void sweepLeftovers(int index, bool afterRestart);
    void retireOld();
    void sample(int index);
    // Raises the life's peaks by what the app holds now, in flight or not.
    void observe();
    bool restartApp(int index);
    void loss(int index, const QString &what);

    // --- helpers ----------------------------------------------------------------------------------
    qint64 randomSize();
    qint64 uniform(qint64 low, qint64 high); // inclusive
    QByteArray makeFile(const QString &path, qint64 size);
    static QByteArray hashFile(const QString &path);
    // Bytes a process has written so far (its sockets included).
    static qint64 bytesWritten(qint64 pid);
    qint64 freeBytes() const;

    Options _options;
    std::mt19937_64 _rng;
    std::unique_ptr<AppUnderSoak> _app;
    std::unique_ptr<QProcess> _phone;
    std::vector<std::unique_ptr<QTcpSocket>> _ftpHeld;
    std::vector<Completed> _completed;
    QHash<QString, QByteArray> _queued; // path -> hash of files dropped in this life of the app
    std::vector<Life> _lives;
    QStringList _losses;
    QStringList _notes;
    QString _filler;
    QElapsedTimer _sinceFtp; // an abandoned FTP session may hold its data listener for 20 s

    // figures
    int _receives = 0, _receivesDone = 0, _receivesCancelled = 0, _receivesFailed = 0;
    int _receivesUnexpected = 0, _sendFiles = 0, _sendsDone = 0, _sendsForgotten = 0;
    int _kills = 0, _phoneRestarts = 0, _ftpSessions = 0, _leftovers = 0, _unheard = 0, _orphans = 0,
        _diskFull = 0;
    qint64 _bytesReceived = 0, _bytesSent = 0;
};

} // namespace soak
