/*
 * Turns a fault's kind into the process's exit status and prints failures and warnings on standard
 * error; outcome() passes a real fault to fail(), which takes its status from exitStatusOf().
 */
#include "tools/common/fault.h"

#include <cstdio>

#include "tools/common/exit_status.h"
#include "tools/common/printable.h"

int exitStatusOf(Fault fault) {
    switch (fault) {
    case Fault::none: return kExitOk;
    case Fault::badData: return kExitBadData;
    case Fault::badUsage: return kExitUsage;
    case Fault::unreadable: return kExitUnreadable;
    case Fault::cannotWrite: return kExitCannotWrite;
    case Fault::noDisplay: return kExitNoDisplay;
    case Fault::displayTimeout: return kExitDisplayTimeout;
    }
    // Reached only by a value that is no enumerator, which thus still exits nonzero; with no
    // default above, compilers can warn of a kind left out.
    return kExitBadData;
}

int FaultReporter::fail(Fault fault, const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), printableLines(message).c_str());
    return exitStatusOf(fault);
}

int FaultReporter::outcome(Fault fault, const std::string& where, const std::string& message) const {
    if (fault == Fault::none) return kExitOk;
    // For badData, "in" and "no mesh" give "in: no mesh" and status 1; for cannotWrite `where` is
    // dropped.
    return fail(fault, fault == Fault::cannotWrite ? message : where + ": " + message);
}

void FaultReporter::warn(const std::string& where, const std::string& text) const {
    std::fprintf(stderr, "%s: %s: warning: %s\n", program_.c_str(), printableLines(where).c_str(),
                 printableLines(text).c_str());
}
