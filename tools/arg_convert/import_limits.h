// The bounds of the importer's child process: memory and wall-clock time
// (model/budgets.h gives the defaults) and a life no longer than its
// parent's (io/platform.h keeps these), and whether it may read files
// outside the source's folder. A source that passes them is refused in
// words that say which.
#pragma once

#include <string>

#include "io/platform.h"
#include "model/budgets.h"

struct ImportLimits {
    double memoryGb = kImportMemoryGb;
    double seconds = kImportSeconds;
    // No file outside the source's folder is read (--no-outside-files).
    bool insideOnly = false;
    // A source so large that the format may not hold it unsimplified
    // (without --simplify) has its faces and distinct positions counted
    // first, and where the format cannot hold them the import ends there,
    // with the counts alone (SourceModel::counted): the refusal needs no more.
    bool countPastTheFormat = false;
};

// The child process that the limits make: the program started again on
// systems that cannot copy a process, as the import is its only child.
platform::ChildOptions importChildOptions(const ImportLimits& limits);

// Why the child ended, when a limit ended it ("the source needs more than
// 2 GB", "the import took longer than 60 s"); empty otherwise.
std::string importRefusal(const platform::ChildEnd& end, const ImportLimits& limits);
// The refusal of work that took longer than the time limit: "the import
// took longer than 60 s (--time-limit raises it)".
std::string timeLimitRefusal(const std::string& work, double seconds);
