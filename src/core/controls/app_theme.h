#pragma once

#include "kestrelink_colors.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantAnimation>

namespace kestrelink {

// The colours in force: the theme the user chose, with "system" following the desktop's palette.
// Screens bind to `colors` and animate the change.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    Q_PROPERTY(kestrelink::KestrelinkColors colors READ colors NOTIFY changed)

public:
    // The user's choice of theme.
    enum class Preference { system, light, dark };

    // Shows `preference` at once (without a change to animate).
    explicit AppTheme(Preference preference, QObject *parent = nullptr);

    static AppTheme *create(QQmlEngine *, QJSEngine *);

    bool isDark() const { return _dark; }
    // The colours on screen: during the 200 ms after a mode change, part way between the sets.
    const KestrelinkColors &colors() const { return _colors; }
    static constexpr int kChangeMs = 200;

    // The desktop's own preference, read from the application palette.
    static bool systemPrefersDark();

    Preference preference() const { return _preference; }
    void setPreference(Preference preference);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    Preference _preference = Preference::system;
    bool _dark = false;
    KestrelinkColors _colors = KestrelinkColors::light();
    QVariantAnimation _change;
    KestrelinkColors _from;
};

} // namespace kestrelink
