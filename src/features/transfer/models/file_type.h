#pragma once

#include <QString>

namespace kestrelink {

// The fine type of a file, by its name: icon and labels on every screen.
enum class FileType {
    pdf,
    image,
    video,
    audio,
    document,
    spreadsheet,
    presentation,
    archive,
    text,
    apk,
    unknown
};

// What the screens show for a type: the icon resource and the two labels.
struct FileTypeVisual {
    QString assetPath; // "qrc:/Kestrelink/file_icons/{image}.png"
    QString longLabel;
    QString shortLabel;
};

// The lower-cased text after the last "." of the name's last component; "" when the dot is its
// first or last character, or there is none.
QString fileExtension(const QString &name);
FileType getFileType(const QString &name);
FileTypeVisual fileTypeVisualFor(const QString &name);
FileTypeVisual fileTypeVisual(FileType type);

} // namespace kestrelink
