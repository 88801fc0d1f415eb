#include "app/texture_table.h"

#include <cstdio>

#include "app/scene.h"
#include "io/texture_loader.h"

const char* const textureFileNames[kTextureSlots] = {
    "3ds_tez1.tga", "3ds_tez2.tga", "3ds_tez3.tga", "3ds_tez4.tga",
    "3ds_tez5.tga", "3ds_tez6.tga", "3ds_tez7.tga", "3ds_tez0.tga",
};

void loadTextures() {
    // Entries past the eighth have no file name; they are skipped silently.
    for (int i = 0; i < headModel.mesh.numTextureEntries && i < kTextureSlots; ++i) {
        TextureLoader loader;
        if (loader.loadTexture(textureFileNames[i]) == kTextureUnreadable) {
            std::fputs("bad tga\n", stdout);
            std::fflush(stdout);
        }
    }
}
