// Checks the layout of the real application's window from inside it, as a user would see it: loaded
// into the unmodified binary as a Qt generic plugin,
//   QT_PLUGIN_PATH=<build>/plugins QT_QPA_GENERIC_PLUGINS=kestrelinklayoutprobe kestrelink
// it waits for the window, lets the app settle, then checks the Home screen and each screen of the
// sidebar in turn (clicked with the mouse), writes what it found to KESTRELINK_LAYOUT_REPORT (or
// standard error) and quits the app: exit code 0 when every screen looks right, 3 when not.
#include "layout_inspector.h"

#include <QCoreApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

class LayoutProbe : public QObject {
    Q_OBJECT

public:
    LayoutProbe()
    {
        _settleMs = qEnvironmentVariableIntValue("KESTRELINK_LAYOUT_SETTLE_MS");
        if (_settleMs <= 0) {
            _settleMs = 3000;
        }
        _poll.setInterval(100);
        connect(&_poll, &QTimer::timeout, this, &LayoutProbe::waitForWindow);
        _poll.start();
    }

private:
    void waitForWindow()
    {
        // Bounded: a window that never shows is a fault of its own.
        if (++_polls > 300) {
            _poll.stop();
            _report << u"the window did not show within 30 s"_s;
            finish();
            return;
        }
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            if (auto *quick = qobject_cast<QQuickWindow *>(candidate); quick && quick->isExposed()) {
                _window = quick;
            }
        }
        if (!_window) {
            return;
        }
        _poll.stop();
        QTimer::singleShot(_settleMs, this, &LayoutProbe::checkScreens);
    }

    static void collectNavigation(QQuickItem *item, QList<QQuickItem *> &found)
    {
        if (item->objectName().startsWith(u"nav_"_s) && item->isVisible()) {
            found << item;
            return;
        }
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            collectNavigation(child, found);
        }
    }

    void checkScreens()
    {
        if (!_window) {
            _report << u"the window closed before it was checked"_s;
            finish();
            return;
        }
        check(u"start"_s);
        QList<QQuickItem *> navigation;
        collectNavigation(_window->contentItem(), navigation);
        if (navigation.isEmpty()) {
            _report << u"no navigation items found"_s;
            ++_faults;
        }
        for (const QQuickItem *item : std::as_const(navigation)) {
            _destinations << item->objectName();
        }
        visitNext();
    }

    void visitNext()
    {
        if (!_window || _destinations.isEmpty()) {
            finish();
            return;
        }
        const QString name = _destinations.takeFirst();
        QList<QQuickItem *> navigation;
        collectNavigation(_window->contentItem(), navigation);
        for (QQuickItem *item : std::as_const(navigation)) {
            if (item->objectName() == name) {
                const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            }
        }
        QTimer::singleShot(800, this, [this, name] {
            if (_window) {
                check(name.mid(4));
            }
            visitNext();
        });
    }

    void check(const QString &screen)
    {
        const QStringList problems = kestrelink::LayoutInspector::problems(_window);
        _report << u"%1 (%2x%3): %4"_s.arg(screen)
                       .arg(_window->width())
                       .arg(_window->height())
                       .arg(problems.isEmpty() ? u"ok"_s : u"%1 problem(s)"_s.arg(problems.size()));
        for (const QString &problem : problems) {
            _report << u"  "_s + problem;
        }
        _faults += static_cast<int>(problems.size());
        ++_checks;
    }

    void finish()
    {
        const QByteArray text = _report.join(u'\n').toUtf8() + '\n';
        const QString path = qEnvironmentVariable("KESTRELINK_LAYOUT_REPORT");
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::WriteOnly)) {
            file.write(text);
        } else {
            std::fputs(text.constData(), stderr);
        }
        QCoreApplication::exit(_faults == 0 && _checks > 0 ? 0 : 3);
    }

    QTimer _poll;
    int _polls = 0;
    int _settleMs = 3000;
    QPointer<QQuickWindow> _window;
    QStringList _destinations;
    QStringList _report;
    int _faults = 0;
    int _checks = 0;
};

class LayoutProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "layout_probe.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        // The application keeps the objects its generic plugins create and deletes them on exit.
        return key.compare(u"kestrelinklayoutprobe"_s, Qt::CaseInsensitive) == 0 ? new LayoutProbe : nullptr;
    }
};

} // namespace

#include "layout_probe_plugin.moc"
