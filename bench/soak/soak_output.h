#pragma once

#include "app_under_soak.h"

#include <QString>

#include <cstdio>

// What the two halves of the soak run (soak_run.cpp, soak_run_checks.cpp) share.
namespace soak::detail {

using namespace Qt::StringLiterals;

inline const QString kDesktopIp = QStringLiteral("192.168.77.11");
constexpr int kPhoneHost = 2;
// Completed files whose listing is checked: the list keeps 100, and files found in the save folder
// after a kill (partial files) may take places in it.
constexpr int kListedWindow = 60;
// A life of the app shorter than this says little about leaks.
constexpr int kLeakLifeSteps = 8;
constexpr int kFdSlack = 16;
constexpr int kThreadSlack = 8;
// An FTP session left in a LIST waits up to 20 s for its data connection before it sees its end.
constexpr int kFtpSettleMs = 25000;

inline void say(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

inline QString mib(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', 1);
}

inline QString resourcesText(const AppUnderSoak::Resources &r)
{
    return u"rss %1 MiB fds %2 threads %3"_s.arg(mib(r.rssKiB * 1024)).arg(r.fds).arg(r.threads);
}

} // namespace soak::detail
