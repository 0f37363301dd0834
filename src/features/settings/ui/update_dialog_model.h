#pragma once

#include "features/updates/models/update_phase.h"
#include "features/updates/services/desktop_updater.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// What the update dialog shows for the updater as it stands: the texts, the progress bar and the
// actions. The dialog never closes by itself; it follows every change of the updater.
class UpdateDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrelink::DesktopUpdater *updater READ updater WRITE setUpdater NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool detailIsError READ detailIsError NOTIFY changed)
    Q_PROPERTY(bool showsLater READ showsLater NOTIFY changed)
    Q_PROPERTY(QString mainAction READ mainAction NOTIFY changed)
    Q_PROPERTY(bool mainActionFilled READ mainActionFilled NOTIFY changed)
    Q_PROPERTY(bool mainActionEnabled READ mainActionEnabled NOTIFY changed)

public:
    // What the dialog is drawn from: the updater's state, copied.
    struct State {
        UpdatePhase phase = UpdatePhase::idle;
        // From the feed; empty when there is none.
        QString version;
        QString notes;
        bool mandatory = false;
        // The installer for this computer.
        QString fileName;
        qint64 sizeBytes = 0;
        double progress = 0.0;
        qint64 downloadedBytes = 0;
        QString errorMessage;
        QString installedVersion;

        static State of(const DesktopUpdater &updater);
    };

    // The dialog for one state.
    struct Texts {
        QString title;
        QString summary;
        QString notes;
        // A bar while downloading; without a value until the first bytes count.
        bool showsProgress = false;
        bool indeterminate = false;
        double progress = 0.0;
        // The line under the bar, or the hint, or the failure.
        QString detail;
        bool detailIsError = false;
        bool showsLater = false;
        QString mainAction;
        bool mainActionFilled = true;
        bool mainActionEnabled = true;

        static Texts of(const State &state);
    };

    explicit UpdateDialogModel(QObject *parent = nullptr);

    DesktopUpdater *updater() const { return _updater; }
    void setUpdater(DesktopUpdater *updater);

    QString phaseName() const { return updatePhaseName(_state.phase); }
    const QString &title() const { return _texts.title; }
    const QString &summary() const { return _texts.summary; }
    const QString &notes() const { return _texts.notes; }
    bool showsProgress() const { return _texts.showsProgress; }
    bool indeterminate() const { return _texts.indeterminate; }
    double progress() const { return _texts.progress; }
    const QString &detail() const { return _texts.detail; }
    bool detailIsError() const { return _texts.detailIsError; }
    bool showsLater() const { return _texts.showsLater; }
    const QString &mainAction() const { return _texts.mainAction; }
    bool mainActionFilled() const { return _texts.mainActionFilled; }
    bool mainActionEnabled() const { return _texts.mainActionEnabled; }

    // Shows this fixed state instead of an updater's (the screenshot tool draws every phase this way).
    void showState(const State &state);

    // The main action of the phase: cancel the download, install, or (re)start the download.
    Q_INVOKABLE void activateMainAction();

Q_SIGNALS:
    void changed();

private:
    void refresh();

    QPointer<DesktopUpdater> _updater;
    QMetaObject::Connection _updaterConnection;
    State _state;
    Texts _texts;
};

} // namespace kestrelink
