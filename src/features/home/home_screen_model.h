#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

namespace kestrelink {

class PairingController;
class ThemeController;
class SaveFolderService;

// The Home screen's own state and actions: the chosen pairing method, the save folder as shown,
// which incoming pair request already had its dialog, and the messages for the snack bar.
class HomeScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY methodChanged)
    Q_PROPERTY(QString saveFolderDisplay READ saveFolderDisplay NOTIFY saveFolderDisplayChanged)

public:
    static inline const QString kDefaultSaveFolderDisplay = QStringLiteral("Documents/Kestrelink");

    explicit HomeScreenModel(QObject *parent = nullptr);

    QString method() const { return _method; }
    // Choosing "nearby" also starts a scan (ignored while one runs).
    void setMethod(const QString &method);
    QString saveFolderDisplay() const { return _saveFolderDisplay; }

    // The screen is shown: the save folder text, then the first nearby scan (once).
    Q_INVOKABLE void open();
    // True when the pending pair request should open its dialog now; each request opens it once.
    Q_INVOKABLE bool takeIncomingRequestToShow();
    // The dialog's answer: true accepts, anything else rejects.
    Q_INVOKABLE void answerIncomingRequest(const QVariant &accepted);
    Q_INVOKABLE void changeSaveFolder();
    Q_INVOKABLE void reveal(const QString &savedPath);

    QCoro::Task<> loadSaveFolder();

Q_SIGNALS:
    void methodChanged();
    void saveFolderDisplayChanged();
    // A line for the snack bar.
    void message(const QString &text);

private:
    QCoro::Task<> changeSaveFolderTask();
    QCoro::Task<> revealTask(QString savedPath);
    void setSaveFolderDisplay(const QString &text);

    QString _method = QStringLiteral("nearby");
    QString _saveFolderDisplay = kDefaultSaveFolderDisplay;
    std::optional<QString> _shownRequestId;
    bool _nearbyScanStarted = false;
};

} // namespace kestrelink
