#include "window_placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>
#include <algorithm>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {
const QString kGeometryKey = u"window/geometry"_s;
const QString kMaximizedKey = u"window/maximized"_s;
// A window whose title bar lies this far on a screen can be reached and moved.
constexpr int kReachable = 64;

// Where QSettings keeps the app's own settings on Linux, looked up at each use (the place follows
// XDG_CONFIG_HOME).
QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/Kestrelink/Kestrelink.conf"_s;
}
} // namespace

void WindowPlacement::restore(QWindow &window)
{
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    const QRect saved = settings.value(kGeometryKey).toRect();
    if (!saved.isValid()) {
        return;
    }
    QRect wanted = saved;
    wanted.setSize(saved.size().expandedTo(window.minimumSize()));
    const QRect titleBar(wanted.topLeft(), QSize(wanted.width(), kReachable));
    const auto screens = QGuiApplication::screens();
    const bool onScreen = std::any_of(screens.cbegin(), screens.cend(), [&titleBar](const QScreen *screen) {
        const QRect shared = screen->availableGeometry().intersected(titleBar);
        return shared.width() >= kReachable && shared.height() >= kReachable / 2;
    });
    if (onScreen) {
        window.setGeometry(wanted);
    } else {
        window.resize(wanted.size());
    }
    if (settings.value(kMaximizedKey).toBool()) {
        window.showMaximized();
    }
}

void WindowPlacement::save(const QWindow &window)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    const bool maximized = window.windowStates().testFlag(Qt::WindowMaximized);
    // A maximised window keeps the place it will return to when it is restored.
    if (!maximized && window.geometry().isValid()) {
        settings.setValue(kGeometryKey, window.geometry());
    }
    settings.setValue(kMaximizedKey, maximized);
}

} // namespace kestrelink
