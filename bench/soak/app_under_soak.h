#pragma once

#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QString>

#include <memory>

namespace soak {

// The real application as the soak run starts, uses and kills it: its own home folder (state files,
// save folder), offscreen, with the soak hand loaded, paired with the phone in host 2.
class AppUnderSoak {
public:
    struct Paths {
        QString app;     // the kestrelink binary
        QString plugins; // where plugins/generic/ holds the soak hand
        QString home;    // the app's home folder; the save folder is home/Documents/Kestrelink
        QString log;     // every start appends its output here
    };
    struct Resources {
        qint64 rssKiB = 0;
        qint64 peakRssKiB = 0; // the most the process has held so far (VmHWM)
        int fds = 0;
        int threads = 0;
    };

    explicit AppUnderSoak(Paths paths);
    ~AppUnderSoak();

    // Writes the state files of a paired app with FTP on (first start only) and starts the app;
    // true once it serves HTTP and its hand answers (at most `ms`).
    bool start(int ms);
    // SIGKILL, and waits for the process to be gone.
    void kill();
    bool running() const;
    // How the app ended, when it did.
    QString exitText() const;
    qint64 pid() const;
    int starts() const { return _starts; }

    // One command to the hand (see soak_hand.h); an empty object when it does not answer.
    QJsonObject hand(const QString &command, int ms = 5000);

    Resources resources() const;
    QString supportDir() const;
    QString saveDir() const;

    static constexpr int kHttpPort = 5656;
    static constexpr int kFtpPort = 2121;
    static inline const QString kFtpUser = QStringLiteral("kestrelink");
    static inline const QString kFtpPassword = QStringLiteral("soak-pass-35");
    static inline const QString kPhoneId = QStringLiteral("soak-phone");
    static inline const QString kPhoneIp = QStringLiteral("192.168.77.12");

    // Whether the app answers its discover route now.
    bool serves() const;

private:
    Paths _paths;
    std::unique_ptr<QProcess> _process;
    std::unique_ptr<QLocalSocket> _hand;
    int _starts = 0;
};

} // namespace soak
