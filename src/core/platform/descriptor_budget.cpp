/*
 * Compares the soft descriptor limit with a count of open descriptors, both read afresh on each
 * call, with nullopt standing for unknown.
 */
#include "descriptor_budget.h"

#include <QtGlobal>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <sys/resource.h>
#endif

namespace kestrelink {

std::optional<qint64> DescriptorBudget::raiseSoftLimitToHard()
{
#if defined(Q_OS_UNIX)
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &files);
    }
#endif
    // Read back rather than assumed, because setrlimit may fail and its result is dropped.
    return softLimit();
}

std::optional<qint64> DescriptorBudget::softLimit()
{
#if defined(Q_OS_UNIX)
    rlimit files{};
    // Infinity must not reach the cast below, where it would pass for a real number.
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<qint64>(files.rlim_cur);
#else
    return std::nullopt;
#endif
}

std::optional<qint64> DescriptorBudget::openCount()
{
#if defined(Q_OS_LINUX)
    DIR *folder = opendir("/proc/self/fd");
    if (!folder) {
        return std::nullopt;
    }
    qint64 count = 0;
    while (const dirent *entry = readdir(folder)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(folder);
    // The listing's own descriptor was open while it was read.
    return count - 1;
#else
    return std::nullopt;
#endif
}

bool DescriptorBudget::withinReserve(qint64 reserve)
{
    const auto limit = softLimit();
    if (!limit) {
        return false;
    }
    // openCount() can return nullopt without a failed system call, so an old EMFILE must not
    // linger here.
    errno = 0;
    const auto open = openCount();
    if (!open) {
        // Not even the count could be opened: there is nothing left at all.
        return errno == EMFILE || errno == ENFILE;
    }
    // With limit 1024 and reserve 128, 896 open leaves 128 and answers false; 897 leaves 127 and
    // answers true.
    return *limit - *open < reserve;
}

} // namespace kestrelink
