// What a model folder is to the viewer, without any OpenGL: the file names it
// opens and which texture slot a face uses. The viewer's view of it (camera,
// turns, eye pivots) is in view_pose.h. The viewer reads folders by these
// values; the tools write, explain and picture folders by the same ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The model file, read from the working directory.
constexpr const char* kModelFileName = "head7.arg";

// The texture table: slot i is loaded i-th and so becomes texture name i + 1,
// the name a face with material index i binds. The name ending in 0 is last.
constexpr int kTextureSlots = 8;
inline constexpr const char* textureFileNames[kTextureSlots] = {
    "3ds_tez1.tga", "3ds_tez2.tga", "3ds_tez3.tga", "3ds_tez4.tga",
    "3ds_tez5.tga", "3ds_tez6.tga", "3ds_tez7.tga", "3ds_tez0.tga",
};

// Every file the viewer reads from a folder: the model, then the textures.
constexpr std::array<const char*, 1 + kTextureSlots> folderFileNames() {
    std::array<const char*, 1 + kTextureSlots> names{kModelFileName};
    for (int slot = 0; slot < kTextureSlots; ++slot) names[std::size_t(slot) + 1] = textureFileNames[slot];
    return names;
}

// Texture name a face binds: its material index plus one, as an 8-bit value,
// so material index 256 binds the first eye's texture name again, and 255 binds name 0.
constexpr uint8_t textureNameFor(int16_t materialIndex) { return uint8_t(materialIndex + 1); }

// Material indices 0 and 1 (texture names 1 and 2) are the two eyes.
constexpr int kEyeCount = 2;
