/*
 * Sorts files into types by name alone, without opening them, and gives each type an icon, a
 * translated label and a fixed short label. getFileType first looks for double endings such as
 * ".tar.xz", then looks up the result of fileExtension in a table that is built once.
 * fileTypeVisualFor joins that lookup with fileTypeVisual. Names without a usable or listed
 * extension end as unknown, which has a visual of its own, so callers get a result for any name.
 */
#include "file_type.h"

#include "core/utils/formatters.h"

#include <QCoreApplication>
#include <QHash>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// The translation context of the long labels.
constexpr char kTypeContext[] = "kestrelink::FileType";

const QHash<QString, FileType> &extensionTable()
{
    // Built on the first call and only read afterwards. Keys are lower case and have no dot, the
    // form fileExtension returns; a key written otherwise would never be found. An extension
    // listed twice would take the type of the later row.
    static const QHash<QString, FileType> table = [] {
        QHash<QString, FileType> t;
        const auto add = [&t](FileType type, std::initializer_list<const char16_t *> extensions) {
            for (const auto *extension : extensions) {
                t.insert(QString::fromUtf16(extension), type);
            }
        };
        add(FileType::pdf, {u"pdf"});
        add(FileType::image, {u"jpg", u"jpeg", u"png", u"webp", u"gif", u"bmp", u"heic", u"svg"});
        add(FileType::video, {u"mp4", u"mkv", u"avi", u"mov", u"webm", u"3gp", u"m4v"});
        add(FileType::audio, {u"mp3", u"wav", u"aac", u"m4a", u"flac", u"ogg"});
        add(FileType::document, {u"doc", u"docx", u"odt", u"rtf", u"txt"});
        add(FileType::spreadsheet, {u"xls", u"xlsx", u"csv", u"ods"});
        add(FileType::presentation, {u"ppt", u"pptx", u"odp"});
        add(FileType::archive, {u"zip", u"rar", u"7z", u"tar", u"gz", u"bz2", u"tgz", u"iso"});
        add(FileType::text, {u"md", u"log"});
        add(FileType::apk, {u"apk", u"xapk", u"apks"});
        return t;
    }();
    return table;
}

} // namespace

QString fileExtension(const QString &name)
{
    const QString component = lastPathComponent(name.trimmed());
    const auto dot = component.lastIndexOf(u'.');
    // No dot, a leading dot only, or a dot at the end means no extension: "README", ".profile" and
    // "notes." all give an empty text. "Report.PDF" gives "pdf".
    if (dot <= 0 || dot == component.size() - 1) {
        return {};
    }
    return component.mid(dot + 1).toLower();
}

FileType getFileType(const QString &name)
{
    if (name.trimmed().isEmpty()) {
        return FileType::unknown;
    }
    const QString lower = lastPathComponent(name.trimmed()).toLower();
    // "backup.tar.xz" needs this test: its last extension is "xz", which the table does not list,
    // so the lookup would answer unknown.
    if (lower.endsWith(u".tar.gz"_s) || lower.endsWith(u".tar.bz2"_s) || lower.endsWith(u".tar.xz"_s)) {
        return FileType::archive;
    }
    return extensionTable().value(fileExtension(name), FileType::unknown);
}

// QT_TRANSLATE_NOOP only marks a literal for the translation tools; the lookup happens in the
// lambda at each call. Its context must equal kTypeContext, or the translation is not found and
// the English text appears.
FileTypeVisual fileTypeVisual(FileType type)
{
    // The long label is a word the user reads (translated); the short one is stored with each
    // received file and stays as it is.
    const auto visual = [](const char16_t *image, const char *longLabel, const char16_t *shortLabel) {
        // The image name is the file's base name: u"pdf" gives
        // "qrc:/Kestrelink/file_icons/pdf.png".
        return FileTypeVisual{u"qrc:/Kestrelink/file_icons/"_s + QString::fromUtf16(image) + u".png"_s,
                              QCoreApplication::translate(kTypeContext, longLabel),
                              QString::fromUtf16(shortLabel)};
    };
    switch (type) {
    case FileType::pdf:
        return visual(u"pdf", QT_TRANSLATE_NOOP("kestrelink::FileType", "PDF Document"), u"PDF");
    case FileType::image:
        return visual(u"image", QT_TRANSLATE_NOOP("kestrelink::FileType", "Image"), u"IMG");
    case FileType::video:
        return visual(u"video", QT_TRANSLATE_NOOP("kestrelink::FileType", "Video"), u"VID");
    case FileType::audio:
        return visual(u"audio", QT_TRANSLATE_NOOP("kestrelink::FileType", "Audio"), u"AUD");
    case FileType::document:
        return visual(u"document", QT_TRANSLATE_NOOP("kestrelink::FileType", "Word Document"), u"DOC");
    case FileType::spreadsheet:
        return visual(u"spreadsheet", QT_TRANSLATE_NOOP("kestrelink::FileType", "Spreadsheet"), u"XLS");
    case FileType::presentation:
        // Presentations share the icon of unknown files, as text files do below, but keep labels
        // of their own.
        return visual(u"unknown", QT_TRANSLATE_NOOP("kestrelink::FileType", "Presentation"), u"PPT");
    case FileType::archive:
        return visual(u"archive", QT_TRANSLATE_NOOP("kestrelink::FileType", "Archive"), u"ZIP");
    case FileType::text:
        return visual(u"unknown", QT_TRANSLATE_NOOP("kestrelink::FileType", "Text File"), u"TXT");
    case FileType::apk:
        return visual(u"apk", QT_TRANSLATE_NOOP("kestrelink::FileType", "Android App"), u"APK");
    // Leaves the switch for the general "File" visual below, which also serves a value outside the
    // enumerators.
    case FileType::unknown:
        break;
    }
    return visual(u"unknown", QT_TRANSLATE_NOOP("kestrelink::FileType", "File"), u"FILE");
}

FileTypeVisual fileTypeVisualFor(const QString &name)
{
    return fileTypeVisual(getFileType(name));
}

} // namespace kestrelink
