#pragma once

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>

namespace kestrelink {

// The layout rules and display texts the screens share, so that QML only lays out and binds.
class ScreenRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)

public:
    static constexpr double kStatusBarCompactBelow = 520;
    static constexpr double kRecentTableCompactBelow = 620;
    static constexpr double kPairingPanelsSideBySideFrom = 640;
    static constexpr double kStatusCellIconOnlyBelow = 28;

    using QObject::QObject;

    Q_INVOKABLE static bool statusBarCompact(double width) { return width < kStatusBarCompactBelow; }
    Q_INVOKABLE static bool recentTableCompact(double width) { return width < kRecentTableCompactBelow; }
    Q_INVOKABLE static bool pairingPanelsSideBySide(double width)
    {
        return width >= kPairingPanelsSideBySideFrom;
    }
    Q_INVOKABLE static bool statusCellIconOnly(double width) { return width < kStatusCellIconOnlyBelow; }
    // The QR code's side for the card's width: 0.55 of it below 640, else 0.34, within 180..248.
    Q_INVOKABLE static double qrSize(double width);
    // The mark on the QR code's centre: 0.18 of its side, within 28..40.
    Q_INVOKABLE static double qrMarkSize(double qrSize);
    // One character per cell: the code padded with spaces to six and cut there; dashes without a code.
    Q_INVOKABLE static QStringList codeCells(const QString &code);

    Q_INVOKABLE static QString fileSize(qint64 bytes);
    Q_INVOKABLE static QString transferSpeed(qint64 bytesPerSecond);
    Q_INVOKABLE static QString receivedTimestamp(const QDateTime &time);
    Q_INVOKABLE static QString filesInProgress(int count);

    // "v" and the trimmed version; "v1.0.0" when there is none.
    static QString versionLabelFor(const QString &version);
    QString versionLabel() const;
};

} // namespace kestrelink
