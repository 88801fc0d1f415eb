/*
 * Turns the import's limits into the options its child process is started with, and the way that
 * child ended back into a message for the user. An end that neither limit caused gives an empty
 * message.
 */
#include "tools/arg_convert/import_limits.h"

#include <cstdio>

namespace {

double bytesOf(double gb) { return gb * 1024.0 * 1024.0 * 1024.0; }

// %g drops trailing zeros, so 2.0 reads "2" and 0.5 reads "0.5".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

platform::ChildOptions importChildOptions(const ImportLimits& limits) {
    platform::ChildOptions options;
    options.memoryBytes = bytesOf(limits.memoryGb);
    options.seconds = limits.seconds;
    options.restartsProgram = true;
    return options;
}

std::string importRefusal(const platform::ChildEnd& end, const ImportLimits& limits) {
    if (end.outOfMemory)
        return "the source needs more than " + number(limits.memoryGb) + " GB of memory to import (--memory-limit raises it)";
    if (end.outOfTime)
        return timeLimitRefusal("the import", limits.seconds);
    return {};
}

std::string timeLimitRefusal(const std::string& work, double seconds) {
    return work + " took longer than " + number(seconds) + " s (--time-limit raises it)";
}
