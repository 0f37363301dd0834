/*
 * Holds a theme preference and publishes the matching colours, faded over when they change.
 * setPreference and a palette change both end in update, which acts only if the resolved darkness
 * differs; the animation's steps then write _colors from _from and the target set.
 */
#include "app_theme.h"

#include "core/ui/qml_singleton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace kestrelink {

AppTheme::AppTheme(Preference preference, QObject *parent) : QObject(parent), _preference(preference)
{
    _change.setDuration(kChangeMs);
    _change.setStartValue(0.0);
    _change.setEndValue(1.0);
    connect(&_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The target is looked up at each step; at 0.5 each channel lies midway between _from and
        // the target.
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
    // When dark applies, update has begun a fade from the light default; the full set replaces
    // whatever that left in _colors.
    _colors = _dark ? KestrelinkColors::dark() : KestrelinkColors::light();
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    return QmlSingleton<AppTheme>::create();
}

bool AppTheme::systemPrefersDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void AppTheme::setPreference(Preference preference)
{
    _preference = preference;
    // Going from dark to system on a dark desktop stores the choice but emits nothing, as the
    // colours stay the same.
    update();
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
    switch (_preference) {
    case Preference::dark:
        dark = true;
        break;
    case Preference::light:
        dark = false;
        break;
    case Preference::system:
        dark = systemPrefersDark();
        break;
    }
    if (dark != _dark) {
        _dark = dark;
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
