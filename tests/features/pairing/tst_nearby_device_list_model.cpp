// The nearby list merges a new scan's result row by row: views keep rows that stay.
#include "features/pairing/models/nearby_device_list_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;

namespace {

// "a b c" -> devices a, b and c; "b'" is b under a new address.
QList<NearbyDevice> devices(const QString &spec)
{
    QList<NearbyDevice> list;
    for (const QString &word : spec.split(u' ', Qt::SkipEmptyParts)) {
        const bool moved = word.endsWith(u'\'');
        const QString id = moved ? word.chopped(1) : word;
        // The name follows from the id and the port is fixed, so an apostrophe changes the address
        // and nothing else about the device.
        list.append(
            NearbyDevice(id, id.toUpper(), moved ? u"192.168.1.99"_s : u"192.168.1.2"_s, 5656, u"android"_s));
    }
    return list;
}

// Reads the rows back through data() and the id role, as a view would, and joins them in the same
// form as the specs.
QString ids(const NearbyDeviceListModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row) {
        list.append(model.data(model.index(row), NearbyDeviceListModel::DeviceIdRole).toString());
    }
    return list.join(u' ');
}

} // namespace

// Each merge row gives a list before and after, and the number of signals of each kind the step
// between them must cause. Signals are counted per row: two devices gone means two removals, not
// one removal of a range.
class TestNearbyDeviceListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mergesRowByRow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");
        QTest::newRow("first scan") << ""
                                    << "a b" << 2 << 0 << 0 << 0;
        QTest::newRow("same result") << "a b"
                                     << "a b" << 0 << 0 << 0 << 0;
        QTest::newRow("one more") << "a b"
                                  << "a c b" << 1 << 0 << 0 << 0;
        QTest::newRow("one gone") << "a b c"
                                  << "a c" << 0 << 1 << 0 << 0;
        QTest::newRow("new address") << "a b"
                                     << "a b'" << 0 << 0 << 0 << 1;
        // Bringing c to the front is one move; a and b shift down without signals of their own.
        QTest::newRow("order changed") << "a b c"
                                       << "c a b" << 0 << 0 << 1 << 0;
        QTest::newRow("all gone") << "a b"
                                  << "" << 0 << 2 << 0 << 0;
        // b and c go (2 removed), leaving a d; d comes to the front (1 moved) with a new address
        // (1 changed); e goes in between (1 inserted), which gives d e a.
        QTest::newRow("mixed") << "a b c d"
                               << "d' e a" << 1 << 2 << 1 << 1;
    }
    void mergesRowByRow()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        NearbyDeviceListModel model;
        // Filled before the spies exist, so the insertions of the starting list are not counted.
        model.replace(devices(before));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy count(&model, &NearbyDeviceListModel::countChanged);

        model.replace(devices(after));
        QCOMPARE(model.devices(), devices(after));
        // The apostrophe marks a new address and is not part of the id, so it is stripped from the
        // expected text.
        QCOMPARE(ids(model), QStringList(after.split(u' ', Qt::SkipEmptyParts)).join(u' ').remove(u'\''));
        QTEST(static_cast<int>(inserted.size()), "inserted");
        QTEST(static_cast<int>(removed.size()), "removed");
        QTEST(static_cast<int>(moved.size()), "moved");
        QTEST(static_cast<int>(changed.size()), "changed");
        // A reset would give the right devices too, but views would lose the rows that stay.
        QCOMPARE(reset.size(), 0);
        // countChanged must come exactly when rows were inserted or removed; a move or a new
        // address alone must not cause it.
        QCOMPARE(count.isEmpty(), inserted.isEmpty() && removed.isEmpty());
        QCOMPARE(model.count(), static_cast<int>(devices(after).size()));
    }

    void rolesReadTheDevice()
    {
        NearbyDeviceListModel model;
        model.replace(devices(u"a"_s));
        const QModelIndex row = model.index(0);
        QCOMPARE(model.data(row, NearbyDeviceListModel::NameRole).toString(), u"A"_s);
        QCOMPARE(model.data(row, NearbyDeviceListModel::IpRole).toString(), u"192.168.1.2"_s);
        QCOMPARE(model.data(row, NearbyDeviceListModel::DeviceRole).value<NearbyDevice>(),
                 devices(u"a"_s).first());
        // Row 1 is past the end of a one-device list and gives an invalid value.
        QVERIFY(!model.data(model.index(1), NearbyDeviceListModel::NameRole).isValid());
        QCOMPARE(model.roleNames().value(NearbyDeviceListModel::DeviceRole), QByteArray("device"));
    }
};

QTEST_GUILESS_MAIN(TestNearbyDeviceListModel)
#include "tst_nearby_device_list_model.moc"
