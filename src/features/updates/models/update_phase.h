#pragma once

#include <QString>

namespace kestrelink {

// Where the updater stands, in the order a successful update runs through them (`upToDate` and
// `error` end a check or a download without one).
enum class UpdatePhase { idle, checking, available, downloading, ready, installing, upToDate, error };

// The phase as the screens name it: "idle", "checking", … "upToDate", "error".
QString updatePhaseName(UpdatePhase phase);

} // namespace kestrelink
