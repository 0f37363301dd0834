#pragma once

#include <QJSEngine>
#include <QPointer>

namespace kestrelink {

class ThemeController;
class PairingController;
class AppTheme;
class ReceivedFilesStore;
class SaveFolderService;

// The application's long-lived services as QML reaches them. The application object fills this in
// before it loads any QML and clears it when it disposes the services.
struct AppServices {
    QPointer<ThemeController> themeController;
    QPointer<PairingController> pairingController;
    QPointer<AppTheme> appTheme;
    QPointer<ReceivedFilesStore> receivedFilesStore;
    SaveFolderService *saveFolderService = nullptr;

    static AppServices &current();

    // Hands a service to QML without giving QML ownership of it.
    template <typename T> static T *exposeToQml(T *service)
    {
        Q_ASSERT_X(service, "AppServices", "a service was looked up before the application created it");
        QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
        return service;
    }
};

} // namespace kestrelink
