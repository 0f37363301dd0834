/*
 * Loads up to three translation catalogues and makes the given locale the default, then undoes
 * both on destruction. The catalogue found for the app decides which of Qt's own is looked for. A
 * catalogue that fails to load is only logged or passed over.
 */
#include "app_translations.h"

#include "core/utils/logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace kestrelink {

using namespace Qt::StringLiterals;

AppTranslations::AppTranslations(const QLocale &locale)
{
    // The translators installed last are asked first: English plurals, then the app's language, then Qt's.
    if (_english.load(kFilePrefix + u"_en"_s, kFolder)) {
        QCoreApplication::installTranslator(&_english);
    } else {
        qCWarning(lcApp) << "the English plural forms could not be loaded from" << kFolder;
    }
    if (_app.load(locale, kFilePrefix, u"_"_s, kFolder)) {
        QCoreApplication::installTranslator(&_app);
        _language = _app.language().isEmpty() ? _language : _app.language();
    }
    // Goes by the catalogue found, not by the locale: for French, then German, with only a German
    // catalogue, this looks for qtbase_de.
    if (_language != u"en"_s) {
        const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (_qt.load(u"qtbase_"_s + _language, qtFolder)) {
            QCoreApplication::installTranslator(&_qt);
        } else {
            qCInfo(lcApp) << "no translation of Qt's own texts for" << _language << "in" << qtFolder;
        }
    }
    // QLocale() is a copy of the default in force, so it must be taken before setDefault().
    _previousDefault = QLocale();
    QLocale::setDefault(locale);
    qCInfo(lcApp).noquote() << "texts in" << _language << "for the locale" << locale.name()
                            << locale.uiLanguages().join(u", "_s);
}

AppTranslations::~AppTranslations()
{
    QLocale::setDefault(_previousDefault);
    // Removing a translator that was never installed does nothing.
    for (QTranslator *translator : {&_qt, &_app, &_english}) {
        QCoreApplication::removeTranslator(translator);
    }
}

} // namespace kestrelink
