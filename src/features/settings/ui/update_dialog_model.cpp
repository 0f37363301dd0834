/*
 * Turns an updater's state into the texts and flags of a dialog in two steps: State::of copies the
 * updater's values, and Texts::of derives the whole display from that copy alone. refresh runs
 * both steps on every change signal and then emits a single changed for all properties. showState
 * enters at the second step with a state from the caller and cuts the link to the updater. The
 * button's label comes from the copied phase, while activateMainAction acts on the updater's
 * current phase, so the switches in both places have to agree.
 */
#include "update_dialog_model.h"

#include "core/utils/detached_task.h"
#include "core/utils/formatters.h"
#include "core/utils/logging.h"

#include <algorithm>
#include <cmath>

namespace kestrelink {

using namespace Qt::StringLiterals;

// Where the updater has no manifest or no asset, the fields keep their defaults: empty texts, size
// 0 and not mandatory. Texts::of relies on this to choose its wording.
UpdateDialogModel::State UpdateDialogModel::State::of(const DesktopUpdater &updater)
{
    State state;
    state.phase = updater.phase();
    if (const auto &manifest = updater.manifest()) {
        state.version = manifest->version();
        state.notes = manifest->notes();
        state.mandatory = manifest->mandatory();
    }
    if (const auto &asset = updater.asset()) {
        state.fileName = asset->fileName();
        state.sizeBytes = asset->sizeBytes();
    }
    state.progress = updater.progress();
    state.downloadedBytes = updater.downloadedBytes();
    state.errorMessage = updater.errorMessageText();
    state.installedVersion = updater.installedVersion();
    return state;
}

UpdateDialogModel::Texts UpdateDialogModel::Texts::of(const State &state)
{
    Texts texts;
    texts.title = state.phase == UpdatePhase::ready ? tr("Update ready to install") : tr("Update available");
    texts.summary = tr("Kestrelink %1 is ready. You have v%2.").arg(state.version, state.installedVersion);
    texts.notes = state.notes;
    // A size of 0 means that none is known; the texts below then leave the size out.
    const bool sized = state.sizeBytes >= 1;

    switch (state.phase) {
    case UpdatePhase::downloading:
        texts.showsProgress = true;
        // Exactly 0 means that nothing has been counted yet, so the bar runs without a value and
        // the detail line says that the download is starting.
        texts.indeterminate = state.progress == 0.0;
        texts.progress = std::clamp(state.progress, 0.0, 1.0);
        if (state.progress > 0.0) {
            // Rounded to the nearest whole number: 0.426 gives 43. The clamp keeps a progress
            // above 1, such as 1.02, at 100 percent.
            const auto percent =
                static_cast<int>(std::lround(std::clamp(state.progress * 100.0, 0.0, 100.0)));
            const QString done = QString::number(percent);
            const QString downloaded = formatFileSize(state.downloadedBytes);
            //: The download's progress: percent done, then the bytes downloaded (and of how many).
            texts.detail = sized
                               ? tr("%1%  ·  %2 of %3").arg(done, downloaded, formatFileSize(state.sizeBytes))
                               : tr("%1%  ·  %2").arg(done, downloaded);
        } else {
            texts.detail = tr("Starting download…");
        }
        break;
    case UpdatePhase::ready:
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        //: "Install" is the label of the dialog's button.
        texts.detail = tr("Download complete. Click Install to run the Windows setup (or open the macOS disk "
                          "image). Kestrelink will close on Windows so the installer can replace the app.");
#else
        // Install hands the package to the desktop's handler for its type, then the app ends.
        //: "Install" is the label of the dialog's button.
        texts.detail = tr("Download complete. Click Install to open the package in your software "
                          "installer. Kestrelink then closes so that the package can replace it.");
#endif
        break;
    case UpdatePhase::error:
        texts.detail = state.errorMessage.isEmpty() ? tr("Update failed.") : state.errorMessage;
        texts.detailIsError = true;
        break;
    default:
        if (!state.fileName.isEmpty()) {
            // With a known size the hint names it in brackets after the file name; with size 0 it
            // reads, for example, "Download setup.exe then install."
            texts.detail = sized ? tr("Download %1 (%2) then install.")
                                       .arg(state.fileName, formatFileSize(state.sizeBytes))
                                 : tr("Download %1 then install.").arg(state.fileName);
        } else {
            //: "Install" is the label of the dialog's button.
            texts.detail = tr("Download the installer, then click Install.");
        }
        break;
    }

    // A mandatory update never offers the choice to postpone. Other updates offer it except while
    // a download or the installer is under way.
    texts.showsLater =
        state.phase != UpdatePhase::downloading && state.phase != UpdatePhase::installing && !state.mandatory;
    // Keep these labels in step with activateMainAction: "Cancel" belongs to cancelDownload,
    // "Install" to install, and "Retry" and "Download" both to download. The button is filled and
    // enabled unless a case says otherwise.
    switch (state.phase) {
    case UpdatePhase::downloading:
        texts.mainAction = tr("Cancel", "button: stop the update download");
        texts.mainActionFilled = false;
        break;
    case UpdatePhase::ready:
        texts.mainAction = tr("Install", "button: run the update installer");
        break;
    case UpdatePhase::installing:
        texts.mainAction = tr("Opening…", "button: the installer is being opened");
        texts.mainActionEnabled = false;
        break;
    case UpdatePhase::error:
        texts.mainAction = tr("Retry", "button: try the update again");
        break;
    default:
        texts.mainAction = tr("Download", "button: download the update");
        break;
    }
    return texts;
}

UpdateDialogModel::UpdateDialogModel(QObject *parent) : QObject(parent)
{
    // Gives the getters usable texts before an updater is set; the default idle state yields the
    // "Download" label, for example.
    _texts = Texts::of(_state);
}

void UpdateDialogModel::setUpdater(DesktopUpdater *updater)
{
    if (_updater == updater) {
        return;
    }
    // Otherwise the former updater's signals would still trigger refresh.
    QObject::disconnect(_updaterConnection);
    _updater = updater;
    if (_updater) {
        _updaterConnection = connect(_updater, &DesktopUpdater::changed, this, &UpdateDialogModel::refresh);
    }
    refresh();
}

// Without an updater the dialog falls back to the default state, so nothing of the former updater
// stays on show.
void UpdateDialogModel::refresh()
{
    _state = _updater ? State::of(*_updater) : State{};
    _texts = Texts::of(_state);
    Q_EMIT changed();
}

void UpdateDialogModel::showState(const State &state)
{
    // Once disconnected, no change of the former updater can replace the fixed state. With the
    // pointer cleared too, the main button does nothing, and setting the same updater again links
    // it anew.
    QObject::disconnect(_updaterConnection);
    _updater = nullptr;
    _state = state;
    _texts = Texts::of(_state);
    Q_EMIT changed();
}

void UpdateDialogModel::activateMainAction()
{
    if (!_updater) {
        return;
    }
    switch (_updater->phase()) {
    case UpdatePhase::downloading:
        _updater->cancelDownload();
        break;
    case UpdatePhase::ready:
        // This call returns nothing to wait for, so the task runs detached and the dialog learns
        // of its progress through the updater's changed signal.
        runDetached(_updater->install(), lcUpdates(), "update install");
        break;
    // Has a case of its own because the default branch would start a download while the installer
    // is being opened.
    case UpdatePhase::installing:
        break;
    default:
        runDetached(_updater->download(), lcUpdates(), "update download");
        break;
    }
}

} // namespace kestrelink
