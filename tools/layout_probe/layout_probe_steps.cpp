/*
 * Builds the lists of actions that the probe carries out; nothing is clicked or checked here.
 * Within a step the actions run in order, and the first one that times out ends the step. Steps
 * also lean on each other: many start on the screen, or in the dialog, that the one before left
 * open, so moving or removing one can break those after it.
 */
#include "layout_probe_steps.h"

using namespace Qt::StringLiterals;

namespace layoutprobe {

// No click comes first: the home screen has to be there by itself when the application starts.
Step Steps::start()
{
    return {u"start"_s, {screen(u"home"_s), check()}};
}

QList<Step> Steps::screens(const QStringList &destinations)
{
    QList<Step> steps;
    for (const QString &destination : destinations) {
        // The wait for the screen stands between click and check, or the check could look at the
        // screen being left. For "settings" it clicks "nav_settings" and the step is called
        // "settings screen".
        steps << Step{destination + u" screen"_s,
                      {clickNamed(u"nav_"_s + destination), screen(destination), check()}};
    }
    return steps;
}

Step Steps::resize(QSize size, const QString &round)
{
    // The round's name travels as the action's target and becomes current once the window has
    // taken the size.
    Action action(Kind::resize, round);
    action.size = size;
    return {u"resize to %1x%2"_s.arg(size.width()).arg(size.height()), {action}};
}

QList<Step> Steps::dialogs(bool firstRound)
{
    // The first step has no navigation of its own and needs learnMoreButton on the screen left by
    // the step before. "how to send files" likewise stays on the received files screen, and the
    // last of these leaves the settings open for the update steps.
    QList<Step> steps{
        {u"privacy dialog"_s,
         {clickNamed(u"learnMoreButton"_s), opens(u"privacyDialog"_s), check(), press(Qt::Key_Escape),
          closes(u"privacyDialog"_s)}},
        {u"pairing help"_s,
         {clickNamed(u"nav_home"_s), screen(u"home"_s), clickNamed(u"helpButton"_s), opens(u"helpDialog"_s),
          check(), clickNamed(u"closeHelpButton"_s), closes(u"helpDialog"_s)}},
        {u"filter menu"_s,
         {clickNamed(u"nav_receivedFiles"_s), screen(u"receivedFiles"_s), clickNamed(u"filterButton"_s),
          opens(u"filterMenu"_s), check(), press(Qt::Key_Escape), closes(u"filterMenu"_s)}},
        {u"how to send files"_s,
         {clickNamed(u"howToSendButton"_s), opens(u"howToDialog"_s), check(),
          clickNamed(u"howToCloseButton"_s), closes(u"howToDialog"_s)}},
        {u"paired devices, none"_s,
         {clickNamed(u"nav_settings"_s), screen(u"settings"_s), clickNamed(u"managePairedDevices"_s),
          opens(u"pairedDevicesDialog"_s), shows(u"noPairedDevice"_s), check(), press(Qt::Key_Escape),
          closes(u"pairedDevicesDialog"_s)}},
    };
    // The dialog stays open through these four steps, and only the first opens it. The first
    // download is expected to end in an error; the installer is asked for after that, and the same
    // button then leads to "ready".
    if (firstRound) {
        steps << Step{u"update offered"_s,
                      {tell(u"update-feed"_s), clickNamed(u"checkUpdatesButton"_s), opens(u"updateDialog"_s),
                       phase(u"available"_s), check()}}
              << Step{u"update downloading"_s,
                      {clickNamed(u"updateMainAction"_s), phase(u"downloading"_s), check()}}
              << Step{u"update failed"_s, {phase(u"error"_s, kDownloadLimitMs), check()}}
              << Step{u"update ready"_s,
                      {tell(u"update-installer"_s), clickNamed(u"updateMainAction"_s),
                       phase(u"ready"_s, kDownloadLimitMs), check(), clickNamed(u"updateLater"_s),
                       closes(u"updateDialog"_s)}};
    } else {
        // The first round already brought the update to "ready", so the dialog must show that at
        // once, without the script.
        steps << Step{u"update ready"_s,
                      {clickNamed(u"checkUpdatesButton"_s), opens(u"updateDialog"_s), phase(u"ready"_s),
                       check(), clickNamed(u"updateLater"_s), closes(u"updateDialog"_s)}};
    }
    // The order follows one phone through its visit: it pairs, offers a file, the file arrives and
    // is deleted, and the phone is unpaired. Waits that depend on the phone get the longer
    // kPhoneLimitMs. "transfer mini card" ends only when the summary shows, so the next step can
    // begin with its check.
    steps << Step{u"pair request"_s,
                  {clickNamed(u"nav_home"_s), screen(u"home"_s), tell(u"pair-request"_s),
                   opens(u"pairRequestDialog"_s, kPhoneLimitMs), check(), clickNamed(u"acceptPairButton"_s),
                   closes(u"pairRequestDialog"_s)}}
          << Step{u"incoming transfer"_s,
                  {tell(u"offer-file"_s), shows(u"transferWindow"_s, kPhoneLimitMs), check()}}
          << Step{u"transfer settings"_s,
                  {clickNamed(u"transferSettingsButton"_s), opens(u"transferSettingsDialog"_s), check(),
                   press(Qt::Key_Escape), closes(u"transferSettingsDialog"_s)}}
          << Step{u"transfer mini card"_s,
                  {clickNamed(u"minimizeButton"_s), shows(u"miniCard"_s), check(),
                   clickNamed(u"miniAcceptButton"_s), shows(u"completeSummary"_s, kPhoneLimitMs)}}
          << Step{u"transfer complete"_s,
                  {check(), clickNamed(u"closeCompleteButton"_s), hides(u"transferWindow"_s)}}
          << Step{u"delete confirmation"_s,
                  {clickNamed(u"nav_receivedFiles"_s), screen(u"receivedFiles"_s),
                   clickNamed(u"deleteButton"_s), opens(u"deleteDialog"_s), check(),
                   clickNamed(u"confirmDeleteButton"_s), closes(u"deleteDialog"_s),
                   shows(u"howToSendButton"_s)}}
          << Step{u"paired devices, one phone"_s,
                  {clickNamed(u"nav_settings"_s), screen(u"settings"_s), clickNamed(u"managePairedDevices"_s),
                   opens(u"pairedDevicesDialog"_s), shows(u"pairedDeviceRow"_s), check(),
                   clickNamed(u"unpairButton"_s), shows(u"noPairedDevice"_s),
                   clickNamed(u"closePairedDevices"_s), closes(u"pairedDevicesDialog"_s)}};
    // The last step leaves no phone paired, which "paired devices, none" relies on in the next
    // round.
    return steps;
}

} // namespace layoutprobe
