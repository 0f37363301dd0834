#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace kestrelink {

// The translations the window shows, installed on the application for as long as this object lives:
//   - the English forms of the texts that show a count ("1 file", "3 files": the sources say
//     "%n file(s)"), always, beneath the rest;
//   - the app's texts in the first of the locale's languages that the app has a translation for
//     (:/i18n/kestrelink_<lang>.qm); with none, the app speaks English, the language of its sources;
//   - Qt's own texts (the system's file dialogs, context menus) in that same language, so that a
//     window never mixes two languages.
// The locale becomes the default one, so that dates and numbers (QLocale(), QML's Qt.locale()) follow
// it. The user's locale is the system's: on Linux QLocale::system() reads LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG, which is also how a test or a screenshot picks a language.
class AppTranslations {
public:
    explicit AppTranslations(const QLocale &locale = QLocale::system());
    ~AppTranslations();
    AppTranslations(const AppTranslations &) = delete;
    AppTranslations &operator=(const AppTranslations &) = delete;

    // The language the app's texts are shown in: "de" for German, "en" when none of the locale's
    // languages has a translation.
    QString language() const { return _language; }
    // Whether Qt's own texts are translated (not for English, which they are written in).
    bool translatesQt() const { return !_qt.isEmpty(); }

    // Where the compiled translations are: the resources of the translations library.
    static inline const QString kFolder = QStringLiteral(":/i18n");
    static inline const QString kFilePrefix = QStringLiteral("kestrelink");

private:
    QLocale _previousDefault;
    QTranslator _english;
    QTranslator _app;
    QTranslator _qt;
    QString _language = QStringLiteral("en");
};

} // namespace kestrelink
