#include "app/texture_table.h"

#include <cstdio>

#include "app/scene.h"
#include "textures/texture_loader.h"

void loadTextures() {
    // Entries past the eighth have no file name; they are skipped silently.
    for (int i = 0; i < headModel.mesh.numTextureEntries && i < kTextureSlots; ++i) {
        TextureLoader loader;
        if (loader.loadTexture(textureFileNames[i]) == kTextureUnreadable) {
            std::printf("%s\n", kRefusedTextureLine);
            std::fflush(stdout);
        }
    }
}
