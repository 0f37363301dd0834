#pragma once

#include <QtGlobal>

#include <optional>

namespace kestrelink {

// The process's file descriptors: how many it may open (the soft RLIMIT_NOFILE) and how many are
// open, so that a server can refuse a connection before it takes descriptors that the others need.
// Where the system does not tell, the answers are empty and nothing is refused.
class DescriptorBudget {
public:
    // Descriptors kept free for the HTTP API (pairing, offers, receiving) and the app's own files.
    static constexpr int kDefaultReserve = 128;

    // Raises the soft limit to the hard one; answers the soft limit in force afterwards.
    static std::optional<qint64> raiseSoftLimitToHard();
    // The soft limit; none when unlimited or unknown.
    static std::optional<qint64> softLimit();
    // Descriptors open in this process right now; none where the system cannot count them.
    static std::optional<qint64> openCount();
    // True when fewer than `reserve` more descriptors could be opened: a new connection would eat
    // into what is kept for others.
    static bool withinReserve(qint64 reserve);
};

} // namespace kestrelink
