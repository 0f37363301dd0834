#pragma once

#include <cstdio>
#include <cstdlib>

namespace kestrelink::fuzz {

// Ends the run as a finding when an invariant of the harness does not hold.
inline void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace kestrelink::fuzz
