// How the model is placed, decided once from the options and the eyes, so
// that orienting, placing and checking the fit agree on it.
#include "tools/arg_convert/stages.h"

ModelPlacement choosePlacement(const ConvertOptions& options, const EyeParts& eyes) {
    if (options.asDrawn) return ModelPlacement::asDrawn;
    if (options.haveScale || !options.centre) return ModelPlacement::keptInPlace;
    return eyes.found ? ModelPlacement::onEyePivots : ModelPlacement::centredAndScaled;
}
