// Turns a source model into what a folder that the viewer shows holds:
// head7.arg's tables and one TGA texture per texture slot, in memory. The
// caller imports the file (importModel), calls decide, then build, and
// writes the folder itself; the stages they run are listed in stages.h.
#pragma once

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "tools/arg_convert/conversion.h"
#include "tools/arg_convert/import.h"
#include "tools/arg_convert/materials.h"
#include "tools/arg_convert/source.h"
#include "tools/arg_convert/stages.h"

// What decide settles about a source before anything of it is placed.
struct Decision {
    ConvertOptions options;  // as given, or those of a head that arg-export wrote
    EyeParts eyes;           // in slot order
    Orientation orientation;
    ModelPlacement placement = ModelPlacement::centredAndScaled;
    // The textures' images, decoded from the moment they are found.
    std::shared_ptr<ImagesAhead> imagesAhead;
};

// The folder's contents, built in memory.
struct BuiltFolder {
    Model model;
    std::vector<TextureFile> textures;  // one per slot, in slot order
    double scale = 1;
};

// The options that apply, the winding repaired, the textures found, the
// eyes found (each with a material of its own), how the model is placed,
// and its up and front. False with the result's fault set.
bool decide(SourceModel& source, const ConvertOptions& options, Decision& decision, ConvertResult& result);
// The source placed as decided and checked, its slots planned, fitted to
// the format, the slots' images made (then `texturesMade` is called, where
// given, so that they may be written while the rest is built) and the
// model's tables copied; `name` goes into the header. False with the
// result's fault set.
bool build(SourceModel& source, const Decision& decision, const std::string& name, BuiltFolder& built,
           ConvertResult& result, const std::function<void()>& texturesMade = {});
