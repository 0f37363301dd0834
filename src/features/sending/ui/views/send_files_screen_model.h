#pragma once

#include "core/platform/desktop_platform.h"
#include "features/pairing/pairing_controller.h"
#include "features/sending/ui/models/send_files_page.h"
#include "features/sending/ui/views/send_file_list_model.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// The Send Files screen over the controller's send queue: what the page shows (rebuilt at every
// change of the queue or of the paired phone), the rows of the file list, and the actions. The queue and the
// run belong to the controller, so leaving the screen and coming back shows the same queue, and a run goes on
// meanwhile.
class SendFilesScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrelink::PairingController *pairing READ pairing WRITE setPairing NOTIFY pairingChanged)
    Q_PROPERTY(kestrelink::SendFilesPage page READ page NOTIFY pageChanged)
    Q_PROPERTY(kestrelink::SendFileListModel *files READ files CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY pageChanged)

public:
    explicit SendFilesScreenModel(QObject *parent = nullptr);

    PairingController *pairing() const { return _pairing; }
    void setPairing(PairingController *pairing);
    // Tests choose files through a platform of their own.
    void setPlatform(DesktopPlatform &platform) { _platform = &platform; }

    const SendFilesPage &page() const { return _page; }
    SendFileListModel *files() { return &_files; }
    // The last run's failure, "" without one.
    QString error() const;

    // Opens the file chooser; the picked files join the queue in the chooser's order. Cancelling
    // changes nothing, and neither does a choice that ends after the screen has gone.
    QCoro::Task<> chooseFiles();
    Q_INVOKABLE QCoro::QmlTask choose();
    // The row's remove button, "Reset list" and "Pause": the queue refuses what does not apply (no
    // removing during a run, no pause without one); Reset list also ends a run in progress.
    Q_INVOKABLE void remove(const QString &path);
    Q_INVOKABLE void resetList();
    Q_INVOKABLE void pause();
    // "Stop waiting": the batch no longer waits for the phone; its files stay.
    Q_INVOKABLE void stopWaiting();
    // The primary button: Resume with a paused entry, else Send Files; only when sending is possible.
    QCoro::Task<> activatePrimary();
    Q_INVOKABLE QCoro::QmlTask primary();

    // Shows a fixed page instead of the controller's queue, or (with none) follows the controller
    // again: the screenshot tool renders each state of the screen from fixed records this way.
    void showPage(std::optional<SendFilesPage> page);

Q_SIGNALS:
    void pairingChanged();
    void pageChanged();

private:
    void rebuild();
    void present(const SendFilesPage &page);

    QPointer<PairingController> _pairing;
    DesktopPlatform *_platform = &DesktopPlatform::system();
    SendFilesPage _page;
    bool _fixed = false;
    SendFileListModel _files;
};

} // namespace kestrelink
