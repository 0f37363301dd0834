#include "app_theme.h"

#include "app/app_services.h"
#include "features/settings/theme_controller.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace kestrelink {

AppTheme::AppTheme(ThemeController &themeController, QObject *parent)
    : QObject(parent), _themeController(themeController)
{
    connect(&_themeController, &ThemeController::changed, this, &AppTheme::update);
    if (qApp) {
        qApp->installEventFilter(this);
    }
    update();
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    return AppServices::exposeToQml(AppServices::current().appTheme.data());
}

bool AppTheme::systemPrefersDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool AppTheme::eventFilter(QObject *watched, QEvent *event)
{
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
        Q_EMIT changed();
    }
}

} // namespace kestrelink
