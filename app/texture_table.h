// The eight texture files of a model folder, loaded in slot order so that
// slot i becomes texture name i + 1, the name material index i binds.
#pragma once

#include "model/head_folder.h"

// One load per texture entry of headModel's mesh, at most kTextureSlots;
// writes "bad tga" for each file that cannot be opened or is not a TGA image.
void loadTextures();
