// The up and front conventions of the formats whose files say nothing of
// their axes, and which importers turn the file's axes themselves: one table,
// read by the import (whose turn is the importer's) and the orient stage
// (the convention where the face gives no cue).
#pragma once

#include <string>

#include "tools/arg_convert/source.h"

struct FormatConvention {
    const char* extensions;  // lower case, space-separated
    const char* name;        // for the summary
    // The importer turns the file's axes into +y up (its root node's transform).
    bool importerTurns;
    AxisDirection up, front;  // in the file's own axes as stored; unknown: +y up, +z front after the turn
};

// The convention of a file with this name's extension, or null.
const FormatConvention* conventionFor(const std::string& path);
