#pragma once

#include "desktop_platform.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kestrelink {

// Where received files go (the custom folder, else Documents/Kestrelink) and the actions on files and
// folders that the screens offer.
class SaveFolderService {
public:
    static inline const QString kFolderName = QStringLiteral("Kestrelink");
    static inline const QString kPickerTitle = QStringLiteral("Choose Save Folder");

    using CustomFolderProvider = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit SaveFolderService(CustomFolderProvider customFolderProvider = nullptr,
                               DesktopPlatform &platform = DesktopPlatform::system());

    // The user's Documents folder joined with "Kestrelink"; creates nothing.
    static QString defaultDocumentsSaveFolderPath();
    // The folder received files go to: `customFolder` when it names one (trimmed, not blank), else
    // the Documents default; creates nothing.
    static QString saveFolderFor(const std::optional<QString> &customFolder);
    // saveFolderFor() the custom folder the provider answers.
    QCoro::Task<QString> defaultSaveFolderPath() const;
    // defaultSaveFolderPath(), created with its parents. Throws IoError.
    QCoro::Task<QString> ensureDefaultSaveFolder() const;
    // The path relative to the home folder when it lies inside it, else unchanged.
    static QString toDisplayPath(const QString &path);

    // The chosen folder, or none; never fails.
    QCoro::Task<std::optional<QString>> pickDirectory() const;
    // Creates the folder when missing, then opens it in the file manager, else with the desktop's
    // application for folders. Throws IoError when it cannot be made or nothing opened it.
    QCoro::Task<> openFolder(QString path) const;
    // Opens an existing file with its application; a missing file does nothing.
    QCoro::Task<> openFile(QString path) const;
    // Shows the file in the file manager, or opens its folder when the file is gone.
    QCoro::Task<> revealFile(QString path) const;

private:
    CustomFolderProvider _customFolderProvider;
    DesktopPlatform &_platform;
};

} // namespace kestrelink
