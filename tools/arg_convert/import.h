// The first stage: the model file into the SourceModel that the other
// stages (stages.h) pass on.
#pragma once

#include <string>

#include "tools/arg_convert/import_limits.h"
#include "tools/arg_convert/source.h"

// Reads, triangulates, joins identical vertices and bakes node transforms;
// a mesh without normals gets its faces' own until the converter smooths
// them. Records the turn the importer gave the file's axes (for the formats
// of formats.h whose importers turn them) and whether arg-export wrote it
// (its eye nodes at the pivots). False with a message when the importer
// cannot read the file, finds it broken, or crashes on it (the import runs
// in a child process of its own, within `limits`); what the import read
// outside the source's folder is then still in the model's importWarnings.
bool importModel(const std::string& path, SourceModel& model, std::string& error, const ImportLimits& limits = {});
