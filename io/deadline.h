// A point in time some seconds ahead on the steady clock, for a limit on how
// long work may take. A span that the clock cannot hold (1e10 s is past its
// range in nanoseconds) is no limit, not one already past.
#pragma once

#include <chrono>

using SteadyTime = std::chrono::steady_clock::time_point;

// `seconds` from now; the clock's end (never reached) for 0 or less, a
// number that is not finite, or a span near what the clock holds or past
// it (over a century: more than any work here may be given).
SteadyTime deadlineAfter(double seconds);
// Whether the deadline is the clock's end: no limit at all.
bool isUnlimited(SteadyTime deadline);
// Seconds from now to the deadline, at least 0; 0 for no limit.
double secondsUntil(SteadyTime deadline);
