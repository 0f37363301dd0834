/*
 * Checks the shape of generated tokens, codes and UUIDs, and how secrets are masked. Random output
 * can only be held to a pattern and to the absence of repeats, so the exact conversions are tested
 * through the detail functions, which take fixed input. Qt Test runs a slot once for each row its
 * _data slot adds, and QFETCH must name a column with its exact type.
 */
#include "core/security/secure_random.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;

class TestSecureRandom : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tokensAreUnpaddedUrlSafeBase64()
    {
        // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, without the =
        // that padding would add.
        const QRegularExpression shape(u"^[A-Za-z0-9_-]{43}$"_s);
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString token = generatePairingToken();
            QVERIFY2(shape.match(token).hasMatch(), qPrintable(token));
            seen.insert(token);
        }
        // The set drops duplicates, so one repeated token would leave fewer than 200.
        QCOMPARE(seen.size(), 200);
    }

    void tokenEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("token");
        QTest::newRow("zeros") << QByteArray(32, '\0') << QString(42, u'A') + u'A';
        // 42 characters cover 252 bits. The last one holds the remaining 1111 and two zero bits:
        // 111100 is 60, the digit 8.
        QTest::newRow("ones uses - and _ instead of + and /")
            << QByteArray(32, '\xff') << QString(42, u'_') + u'8';
        // The bits split as 111110, 111110, 111100, which are 62, 62 and 60: two dashes and an 8.
        QTest::newRow("0xfb 0xef uses -")
            << QByteArray::fromHex("fbef") + QByteArray(30, '\0') << u"--8"_s + QString(40, u'A');
    }
    void tokenEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, token);
        QCOMPARE(detail::pairingTokenFromBytes(bytes), token);
    }

    void sixDigitCodes_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("code");
        QTest::newRow("zero") << 0u << u"000000"_s;
        QTest::newRow("42") << 42u << u"000042"_s;
        QTest::newRow("largest") << 999999u << u"999999"_s;
    }
    void sixDigitCodes()
    {
        QFETCH(uint, value);
        QFETCH(QString, code);
        QCOMPARE(detail::sixDigitCodeFromValue(value), code);
    }

    void generatedCodesAreSixDigits()
    {
        const QRegularExpression shape(u"^[0-9]{6}$"_s);
        // Repeats are allowed here: 200 draws from a million codes would collide about once in
        // fifty runs.
        for (int i = 0; i < 200; ++i) {
            QVERIFY(shape.match(generateSixDigitPairingCode()).hasMatch());
        }
    }

    void uuidFromBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("uuid");
        QTest::newRow("zeros") << QByteArray(16, '\0') << u"00000000-0000-4000-8000-000000000000"_s;
        QTest::newRow("ones") << QByteArray(16, '\xff') << u"ffffffff-ffff-4fff-bfff-ffffffffffff"_s;
        // Version bits turn byte 6 from 66 into 46. Byte 8 keeps 88, whose top bits are already
        // the variant's 10; in the row above, ff becomes bf.
        QTest::newRow("counting") << QByteArray::fromHex("00112233445566778899aabbccddeeff")
                                  << u"00112233-4455-4677-8899-aabbccddeeff"_s;
    }
    void uuidFromBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, uuid);
        QCOMPARE(detail::uuidV4FromBytes(bytes), uuid);
    }

    void generatedUuidsAreVersion4()
    {
        const QRegularExpression shape(
            u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString uuid = generateUuidV4();
            QVERIFY2(shape.match(uuid).hasMatch(), qPrintable(uuid));
            seen.insert(uuid);
        }
        QCOMPARE(seen.size(), 200);
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("masked");
        QTest::newRow("empty") << QString() << u"***"_s;
        // Below 8 characters the mask is constant, so it does not even show the length.
        QTest::newRow("7 characters") << u"abcdefg"_s << u"***"_s;
        QTest::newRow("8 characters") << u"abcdefgh"_s << u"abcd\u2026gh"_s;
        QTest::newRow("token") << u"Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV4cXV1eHF1dXg"_s << u"Zm9v\u2026Xg"_s;
    }
    void redaction()
    {
        QFETCH(QString, secret);
        QFETCH(QString, masked);
        QCOMPARE(redactSecret(secret), masked);
    }
};

QTEST_GUILESS_MAIN(TestSecureRandom)
#include "tst_secure_random.moc"
