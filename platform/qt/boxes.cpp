#include "platform/qt/boxes.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

#include <cstring>

#include "platform/qt/dialog_host.h"
#include "platform/translation.h"
#include "resources/file_types.h"

namespace vzqt {

namespace {

QMessageBox::Icon BoxIcon(std::uint32_t flags) {
    switch (flags & 0xF0) {
        case plat::kBoxIconStop: return QMessageBox::Critical;
        case plat::kBoxIconQuestion: return QMessageBox::Question;
        case plat::kBoxIconExclamation: return QMessageBox::Warning;
        case plat::kBoxIconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// "*.*" means every file here; several patterns are separated by ';'.
QString QtPatterns(const QString& patterns) {
    QStringList parts;
    for (const QString& part : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        parts << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    return parts.join(QLatin1Char(' '));
}

bool CopyOut(const QByteArray& value, char* buffer, std::uint32_t size) {
    if (!buffer || static_cast<std::uint32_t>(value.size()) + 1 > size) return false;
    std::memcpy(buffer, value.constData(), static_cast<std::size_t>(value.size()));
    buffer[value.size()] = '\0';
    return true;
}

}  // namespace

int ShowBox(plat::WindowHandle owner, const char* text, const char* title, std::uint32_t flags) {
    const bool okCancel = (flags & 0x0F) == plat::kBoxOkCancel;
    QMessageBox box(BoxIcon(flags), QString::fromUtf8(title ? title : ""), QString::fromUtf8(text ? text : ""),
                    okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok, OwnerWindow(owner));
    box.setObjectName(QStringLiteral("messageBox"));
    if (okCancel) box.setDefaultButton((flags & plat::kBoxDefaultCancel) ? QMessageBox::Cancel : QMessageBox::Ok);
    // Texts such as "<Finished!>" are shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    // A box of no window still stops the whole program until it is answered.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Closing the box or Esc counts as Cancel where there is one.
    if (!okCancel) return plat::kAnswerOk;
    return box.clickedButton() == box.button(QMessageBox::Ok) ? plat::kAnswerOk : plat::kAnswerCancel;
}

QStringList NameFilters(const char* filter) {
    QStringList filters;
    if (!filter) return filters;
    while (*filter) {
        const QString description = QString::fromStdString(res::ShownFileType(filter, plat::TrC));
        filter += std::strlen(filter) + 1;
        const QString given = QStringLiteral("(%1)").arg(QString::fromUtf8(filter));
        const QString patterns = QtPatterns(QString::fromUtf8(filter));
        filter += std::strlen(filter) + 1;
        // Qt takes the patterns from the last parentheses of the filter: a
        // description that shows them as Windows writes them ("*.a;*.b",
        // "*.*") shows Qt's instead; one that shows others gets the real
        // ones appended.
        const QString shown = QStringLiteral("(%1)").arg(patterns);
        if (description.endsWith(shown))
            filters << description;
        else if (description.endsWith(given))
            filters << description.left(description.size() - given.size()) + shown;
        else
            filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters;
}

bool ShowFileDialog(plat::FileDialogRequest* request, bool save) {
    if (!request || !request->path || request->pathSize == 0) return false;
    QWidget* owner = OwnerWindow(request->owner);
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Qt's own dialog: the same everywhere, and one that tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A save asks before it replaces a file there (the dialog's own
    // question); a file chosen and there is then one the user confirmed.
    const QStringList filters = NameFilters(request->filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (request->filterIndex > 0 && request->filterIndex <= static_cast<std::uint32_t>(filters.size()))
        dialog.selectNameFilter(filters[static_cast<qsizetype>(request->filterIndex - 1)]);
    // Extensions are matched in either case: "*.HEX" lists "x.hex" too.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (request->defaultExtension && *request->defaultExtension) {
        dialog.setDefaultSuffix(QString::fromUtf8(request->defaultExtension));
        // A name typed without extension takes the chosen type's, as on Windows.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
            const qsizetype star = chosen.lastIndexOf(QStringLiteral("(*."));
            if (star < 0) return;
            const QString rest = chosen.mid(star + 3);
            const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[ );]")));
            dialog.setDefaultSuffix(end < 0 ? rest : rest.left(end));
        });
    }
    const std::size_t initialLength = strnlen(request->path, request->pathSize);
    if (initialLength > 0 && initialLength < request->pathSize)
        dialog.selectFile(QFile::decodeName(QByteArray(request->path, static_cast<qsizetype>(initialLength))));

    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        const QByteArray path = QFile::encodeName(dialog.selectedFiles().constFirst());
        const qsizetype slash = path.lastIndexOf('/');
        const qsizetype nameStart = slash + 1;
        const QByteArray title = path.mid(nameStart);
        if (CopyOut(path, request->path, request->pathSize) &&
            (!request->fileTitle || CopyOut(title, request->fileTitle, request->fileTitleSize))) {
            const qsizetype dot = path.lastIndexOf('.');
            request->extensionOffset =
                static_cast<std::uint16_t>(dot >= nameStart ? dot + 1 : path.size());
            request->replaceConfirmed = save && QFileInfo::exists(dialog.selectedFiles().constFirst());
            request->filterIndex = static_cast<std::uint32_t>(filters.indexOf(dialog.selectedNameFilter()) + 1);
            return true;
        }
        // The program cannot hold a path this long; let the user choose another.
        QMessageBox::warning(
            &dialog, dialog.windowTitle(),
            QString::asprintf(plat::Tr("The path of this file is too long (at most %u characters):\n%s"),
                              static_cast<unsigned>(request->pathSize - 1), QFile::decodeName(path).toUtf8().constData()));
    }
}

}  // namespace vzqt
