// The steps of examine(), each in a unit of its own; arg-info's own use.
#pragma once

#include <cstdint>
#include <string>

#include "tools/arg_info/examine.h"

class Model;

// The layout walk: fills the report's table counts, the node tree's shape,
// and where the reader stopped (failure) or the file ended (truncation).
void walkLayout(ModelReport& report, const Model& model);

// The findings about the model, then about the folder's texture files.
void judgeModel(ModelReport& report, const Model& model);
void judgeTextures(ModelReport& report);
// A writer's journal left in the folder: its files may be of two writes.
void judgeCommit(ModelReport& report);

// "1 face", "2 faces".
std::string plural(int64_t n, const char* one, const char* many);
