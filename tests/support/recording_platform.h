#pragma once

// A desktop platform for tests: opens, reveals and chooses nothing on the real desktop; it records
// what it is asked and gives the answers the test sets.
#include "core/platform/desktop_platform.h"

#include <QStringList>

#include <optional>

namespace testsupport {

class RecordingPlatform : public kestrelink::DesktopPlatform {
public:
    QStringList opened;
    QStringList revealed;
    QStringList shownFolders;
    QStringList pickerTitles;
    int firewallAsked = 0;
    bool openSucceeds = true;
    bool revealSucceeds = true;
    // No file manager shows folders unless a test says so: they open through `openPath`.
    bool showFolderSucceeds = false;
    bool firewallAvailable = true;
    // The folder choice's answer; none: the user cancelled.
    std::optional<QString> chosen;
    // The file choice's answer, in the chooser's order; empty: the user cancelled.
    QStringList chosenFiles;

    QCoro::Task<std::optional<QString>> pickDirectory(QString title) override
    {
        pickerTitles.append(title);
        co_return chosen;
    }
    QCoro::Task<QStringList> pickFiles(QString title) override
    {
        pickerTitles.append(title);
        co_return chosenFiles;
    }
    QCoro::Task<bool> openPath(QString path) override
    {
        opened.append(path);
        co_return openSucceeds;
    }
    QCoro::Task<bool> revealFile(QString path) override
    {
        revealed.append(path);
        co_return revealSucceeds;
    }
    QCoro::Task<bool> showFolder(QString path) override
    {
        shownFolders.append(path);
        co_return showFolderSucceeds;
    }
    QCoro::Task<bool> openFirewallSettings() override
    {
        ++firewallAsked;
        co_return firewallAvailable;
    }
};

} // namespace testsupport
