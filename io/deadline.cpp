/*
 * Turns a span in seconds into a steady-clock deadline and back, with the clock's largest time
 * point standing for no limit throughout.
 */
#include "io/deadline.h"

#include <cmath>

SteadyTime deadlineAfter(double seconds) {
    using Clock = std::chrono::steady_clock;
    const SteadyTime now = Clock::now();
    if (!(seconds > 0) || !std::isfinite(seconds)) return SteadyTime::max();
    // Compared in seconds as doubles, so that the cast below cannot overflow.
    const double room = std::chrono::duration<double>(SteadyTime::max() - now).count();
    // Half the room leaves a margin, since a double rounds near the clock's end and the sum could
    // overflow.
    if (seconds >= room * 0.5) return SteadyTime::max();
    return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool isUnlimited(SteadyTime deadline) { return deadline == SteadyTime::max(); }

double secondsUntil(SteadyTime deadline) {
    if (isUnlimited(deadline)) return 0;
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    // A deadline already past gives 0 as well, so isUnlimited is what tells it from no limit.
    return left > 0 ? left : 0;
}
