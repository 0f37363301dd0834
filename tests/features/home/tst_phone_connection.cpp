// What the pairing card says for each connection state.
#include "features/home/models/phone_connection.h"

#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;

// Runs a table of connection states, each with an optional phone name and detail, through
// PhoneConnection and compares the three texts it gives. texts_data() fills the rows, and Qt Test
// calls texts() once per row, where QFETCH reads the inputs and QTEST finds the expected text by
// column name. Without this metatype declaration std::optional<QString> could not be a column
// type.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestPhoneConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texts_data()
    {
        // The state travels as an int and is cast back in texts(), so the enum needs no metatype
        // declaration.
        QTest::addColumn<int>("state");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("supporting");
        QTest::addColumn<QString>("chip");
        // A row value must have exactly its column's type, so a bare std::nullopt would not fit
        // here.
        const std::optional<QString> none;
        QTest::newRow("waiting") << int(PhoneConnectionState::disconnected) << none << none
                                 << u"Waiting for phone"_s
                                 << u"Find your phone on Nearby, or connect with QR / pairing code."_s
                                 << u"Not connected"_s;
        QTest::newRow("connecting") << int(PhoneConnectionState::connecting) << none << none
                                    << u"Connecting…"_s
                                    << u"Establishing a trusted local connection with your phone."_s
                                    << u"Connecting"_s;
        QTest::newRow("connected") << int(PhoneConnectionState::connected) << std::optional(u"Pixel 8"_s)
                                   << none << u"Connected to Pixel 8"_s
                                   << u"Ready to receive files from Pixel 8."_s << u"Connected"_s;
        // The two lines fall back differently without a name: "phone" in the heading, "your phone"
        // in the supporting text.
        QTest::newRow("connected, no name")
            << int(PhoneConnectionState::connected) << none << none << u"Connected to phone"_s
            << u"Ready to receive files from your phone."_s << u"Connected"_s;
        // A detail replaces the supporting text but leaves the heading and chip as for any
        // connected phone.
        QTest::newRow("connected with the port warning")
            << int(PhoneConnectionState::connected) << std::optional(u"Pixel 8"_s)
            << std::optional(u"Port 5656 is already in use (another Kestrelink window)."_s)
            << u"Connected to Pixel 8"_s << u"Port 5656 is already in use (another Kestrelink window)."_s
            << u"Connected"_s;
        QTest::newRow("error") << int(PhoneConnectionState::error) << none
                               << std::optional(u"Could not listen."_s) << u"Can't accept pairing"_s
                               << u"Could not listen."_s << u"Error"_s;
        // Without a detail the error state falls back to general advice.
        QTest::newRow("error without detail")
            << int(PhoneConnectionState::error) << none << none << u"Can't accept pairing"_s
            << u"Pairing is unavailable. Try Refresh code or restart Kestrelink."_s << u"Error"_s;
    }
    void texts()
    {
        QFETCH(int, state);
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, detail);
        const PhoneConnection connection(static_cast<PhoneConnectionState>(state), name, detail);
        QTEST(connection.heading(), "heading");
        QTEST(connection.supportingText(), "supporting");
        QTEST(connection.chipLabel(), "chip");
    }
};

QTEST_GUILESS_MAIN(TestPhoneConnection)
#include "tst_phone_connection.moc"
