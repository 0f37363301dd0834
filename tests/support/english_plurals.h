#pragma once

// The English forms of the texts that show a count ("1 file", "3 files"): the sources say
// "%n file(s)", and the app's English translator (translations/kestrelink_en.ts) says how English
// writes them. A suite that compares such texts includes this header; the translator is installed as
// soon as its application object exists, as the app installs it at start. The suite links the
// translations (kestrelink_add_test links them to every suite).
#include <QCoreApplication>
#include <QTranslator>

namespace {

void installEnglishPlurals()
{
    auto *translator = new QTranslator(QCoreApplication::instance()); // goes with the application
    if (!translator->load(QStringLiteral(":/i18n/kestrelink_en.qm"))) {
        qFatal("the English plural forms (:/i18n/kestrelink_en.qm) are not in this suite");
    }
    QCoreApplication::installTranslator(translator);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installEnglishPlurals)
