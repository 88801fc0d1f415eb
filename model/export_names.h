// The names arg-export gives the parts of a head it writes, by which
// arg-convert knows such a head again and takes it back as drawn.
#pragma once

#include <string>

#include "model/head_folder.h"

// The nodes the eyes hang from, each at its pivot, in the eyes' order; the
// subject's left eye is at +x.
inline constexpr const char* kEyeNodeNames[kEyeCount] = {"left_eye", "right_eye"};

// A material is named for its material index, the eyes' for 0 and 1.
inline std::string exportedMaterialName(int materialIndex) { return "material " + std::to_string(materialIndex); }
