#pragma once

#include "features/home/models/phone_connection.h"
#include "features/pairing/pairing_controller.h"
#include "features/settings/services/theme_controller.h"
#include "features/transfer/services/received_files_store.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

namespace kestrelink {

// The Home screen's own state and actions: the chosen pairing method, the save folder as shown,
// which incoming pair request already had its dialog, and the messages for the snack bar. The
// screen hands it the services it reads.
class HomeScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrelink::PairingController *pairing READ pairing WRITE setPairing NOTIFY servicesChanged)
    Q_PROPERTY(kestrelink::ThemeController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(kestrelink::ReceivedFilesStore *receivedFiles READ receivedFiles WRITE setReceivedFiles NOTIFY
                   servicesChanged)
    Q_PROPERTY(kestrelink::PhoneConnection phoneConnection READ phoneConnection NOTIFY phoneConnectionChanged)
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY methodChanged)
    Q_PROPERTY(QString saveFolderDisplay READ saveFolderDisplay NOTIFY saveFolderDisplayChanged)
    Q_PROPERTY(QString codeNotice READ codeNotice NOTIFY codeNoticeChanged)

public:
    static inline const QString kDefaultSaveFolderDisplay = QStringLiteral("Documents/Kestrelink");

    explicit HomeScreenModel(QObject *parent = nullptr);

    QString method() const { return _method; }
    // Choosing "nearby" also starts a scan (ignored while one runs).
    void setMethod(const QString &method);
    QString saveFolderDisplay() const { return _saveFolderDisplay; }
    // What the pairing card shows of the connection to the phone.
    PhoneConnection phoneConnection() const { return _phoneConnection; }
    // A line beside the QR code and the code when they changed because of wrong attempts, else "".
    QString codeNotice() const { return _codeNotice; }

    PairingController *pairing() const { return _pairing; }
    void setPairing(PairingController *pairing);
    ThemeController *settings() const { return _settings; }
    void setSettings(ThemeController *settings);
    ReceivedFilesStore *receivedFiles() const { return _receivedFiles; }
    void setReceivedFiles(ReceivedFilesStore *receivedFiles);

    // The screen is shown: the save folder text, then the first nearby scan (once).
    Q_INVOKABLE void open();
    // The dialog's answer: true accepts, anything else rejects.
    Q_INVOKABLE void answerIncomingRequest(const QVariant &accepted);
    Q_INVOKABLE void changeSaveFolder();
    Q_INVOKABLE void reveal(const QString &savedPath);

    QCoro::Task<> loadSaveFolder();

Q_SIGNALS:
    void methodChanged();
    void saveFolderDisplayChanged();
    void servicesChanged();
    void phoneConnectionChanged();
    void codeNoticeChanged();
    // A line for the snack bar.
    void message(const QString &text);
    // A phone's nearby request waits for the user's answer: its dialog opens, once per request.
    void pairRequestArrived();

private:
    QCoro::Task<> changeSaveFolderTask();
    QCoro::Task<> revealTask(QString savedPath);
    void setSaveFolderDisplay(const QString &text);
    void updatePhoneConnection();
    void updateCodeNotice();
    // Tells of a pending request not told of yet, once the screen is shown.
    void tellOfPairRequest();
    SaveFolderService *saveFolders() const;

    QPointer<PairingController> _pairing;
    QPointer<ThemeController> _settings;
    QPointer<ReceivedFilesStore> _receivedFiles;
    PhoneConnection _phoneConnection;
    QString _codeNotice;

    QString _method = QStringLiteral("nearby");
    QString _saveFolderDisplay = kDefaultSaveFolderDisplay;
    std::optional<QString> _shownRequestId;
    // The screen was shown: requests are told of from then on, and the first nearby scan started.
    bool _opened = false;
};

} // namespace kestrelink
