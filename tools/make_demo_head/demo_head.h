// The demo model folder: head7.arg and the textures it names.
#pragma once

#include <string>

#include "model/model.h"
#include "tools/common/fault.h"

// Texture slots of the demo, in the viewer's fixed file order.
enum DemoMaterial : int16_t {
    kMaterialEye0 = 0,  // the eye turned about the first pivot
    kMaterialEye1 = 1,
    kMaterialSkin = 2,
    kMaterialHair = 3,
    kMaterialLashes = 4,
    kMaterialShirt = 5,
    kMaterialEars = 6,
    kDemoMaterials = 7,
};

// Writes head7.arg and the seven textures into the folder (made if missing),
// all of them or, on failure, none: `error` then says which file could not
// be written and the system's reason. `report` warns of a journal left in
// the folder that is not done.
bool writeDemoFolder(const std::string& folder, const FaultReporter& report, std::string& error);
