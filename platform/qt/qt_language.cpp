#include "platform/qt/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

#include "platform/translation.h"

namespace vzqt {

void UseQtTextsInChosenLanguage() {
    const char* code = plat::LanguageCode();
    if (!code || !*code || std::strcmp(code, "en") == 0) return;
    const QLocale locale(QString::fromUtf8(code));
    // A code Qt does not know (the pseudo-language) leaves Qt as it is.
    if (locale.language() == QLocale::C) return;
    // Dates and sizes in the file dialog in the language's own form.
    QLocale::setDefault(locale);
    static QTranslator* translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

}  // namespace vzqt
