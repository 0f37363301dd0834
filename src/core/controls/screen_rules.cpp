/*
 * Turns widths, pairing codes, byte counts and versions into the sizes and texts that the screens
 * bind to. No member holds state, and the size, speed and timestamp texts are passed on to the
 * shared formatters.
 */
#include "screen_rules.h"

#include "core/utils/formatters.h"

#include <QCoreApplication>

#include <algorithm>

namespace kestrelink {

using namespace Qt::StringLiterals;

double ScreenRules::qrSize(double width)
{
    // A card 400 wide gives 220; 300 gives 165, raised to 180; 800 gives 272, cut to 248.
    const double factor = width < kPairingPanelsSideBySideFrom ? 0.55 : 0.34;
    return std::clamp(width * factor, 180.0, 248.0);
}

double ScreenRules::qrMarkSize(double qrSize)
{
    return std::clamp(qrSize * 0.18, 28.0, 40.0);
}

QStringList ScreenRules::codeCells(const QString &code)
{
    // "12" becomes two digits and four spaces and "12345678" is cut to "123456", so the result has
    // six cells whatever the code's length.
    const QString text = (code.isEmpty() ? u"------"_s : code).leftJustified(6, u' ', true);
    QStringList cells;
    for (const QChar character : text) {
        cells.append(QString(character));
    }
    return cells;
}

QString ScreenRules::fileSize(qint64 bytes)
{
    return formatFileSize(bytes);
}

QString ScreenRules::transferSpeed(qint64 bytesPerSecond)
{
    return formatTransferSpeed(bytesPerSecond);
}

QString ScreenRules::receivedTimestamp(const QDateTime &time)
{
    return formatReceivedTimestamp(time);
}

QString ScreenRules::filesInProgress(int count)
{
    // English keeps "1 files in progress" as it always said (translations/kestrelink_en.ts).
    return tr("%n file(s) in progress", nullptr, count);
}

QString ScreenRules::versionLabelFor(const QString &version)
{
    const QString trimmed = version.trimmed();
    return trimmed.isEmpty() ? u"v1.0.0"_s : u"v"_s + trimmed;
}

QString ScreenRules::versionLabel() const
{
    return versionLabelFor(QCoreApplication::applicationVersion());
}

} // namespace kestrelink
