/*
 * Works out whether dark or light applies and moves the published colours there. A change of the
 * controller's mode or of the application palette leads to update, which flips _dark and starts
 * the animation; each animation step then blends _from towards the set that _dark picks and emits
 * changed.
 */
#include "app_theme.h"

#include "core/ui/qml_singleton.h"
#include "features/settings/theme_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace kestrelink {

AppTheme::AppTheme(ThemeController &themeController, QObject *parent)
    : QObject(parent), _themeController(themeController)
{
    connect(&_themeController, &ThemeController::changed, this, &AppTheme::update);
    _change.setDuration(kChangeMs);
    _change.setStartValue(0.0);
    _change.setEndValue(1.0);
    connect(&_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const KestrelinkColors &target = _dark ? KestrelinkColors::dark() : KestrelinkColors::light();
        _colors = _from.lerp(target, value.toDouble());
        Q_EMIT changed();
    });
    if (qApp) {
        qApp->installEventFilter(this);
    }
    update();
    // The first colours are shown as they are, without a change to animate.
    _change.stop();
    _colors = _dark ? KestrelinkColors::dark() : KestrelinkColors::light();
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    return QmlSingleton<AppTheme>::create();
}

bool AppTheme::systemPrefersDark()
{
    const QPalette palette = QGuiApplication::palette();
    // The desktop counts as dark when its window is darker than the text on it: lightness 24 under
    // 240 gives true, equal values false.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool AppTheme::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the application, the filter sees the events of other objects too, hence the
    // check of watched.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        update();
    }
    return QObject::eventFilter(watched, event);
}

void AppTheme::update()
{
    bool dark = false;
    switch (_themeController.mode()) {
    case ThemeMode::dark:
        dark = true;
        break;
    case ThemeMode::light:
        dark = false;
        break;
    case ThemeMode::system:
        dark = systemPrefersDark();
        break;
    }
    if (dark != _dark) {
        _dark = dark;
        // A flip halfway through a change starts from the blend on screen, so the colours do not
        // jump.
        _from = _colors;
        _change.stop();
        if (QCoreApplication::instance()) {
            _change.start();
        }
        // The end state is known at once; the animation moves the colours there.
        Q_EMIT changed();
    }
}

} // namespace kestrelink
