// What a model folder is to the viewer, without any OpenGL: the file names it
// opens, which texture slot a face uses, the two eye pivots and the fixed
// camera. The viewer draws by these values; the tools write, explain and
// picture folders by the same ones.
#pragma once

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

// Texture name a face binds: its material index plus one, as an 8-bit value,
// so material index 256 binds the first eye's texture name again, and 255 binds name 0.
constexpr uint8_t textureNameFor(int16_t materialIndex) { return uint8_t(materialIndex + 1); }

// Faces whose texture name is 1 or 2 are the eyes; each turns about its pivot.
struct EyePivot {
    double x, y, z;
    double tilt;  // fixed, in degrees about the axis (0, 1, 1)
};
constexpr int kEyeCount = 2;
inline constexpr EyePivot kEyePivots[kEyeCount] = {
    {33.962811, 40.770615, 35.0, -9.0},  // texture name 1, material index 0
    {-36.21793, 39.562206, 35.0, 9.0},   // texture name 2, material index 1
};
// The eyes follow the head's turn by more than it, about their own pivots.
constexpr double kEyeYawRatio = 1.2;
constexpr double kEyePitchRatio = 1.4;

// The pivot of the eye drawn with this texture name, or null for the head.
constexpr const EyePivot* eyePivotFor(uint8_t textureName) {
    return textureName == 1 || textureName == 2 ? &kEyePivots[textureName - 1] : nullptr;
}

// The viewer's window, whose shape the picture takes.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 1024;

// The fixed camera: the head stands kCameraDistance in front of the eye,
// tilted by kHeadTilt degrees about x, seen through a vertical field of view.
constexpr double kFieldOfView = 70.0;
constexpr double kNearPlane = 3.0;
constexpr double kFarPlane = 700.0;
constexpr double kCameraDistance = 500.0;
constexpr double kHeadTilt = 20.0;

// The head's turn, in degrees, that the arrow keys keep within.
constexpr float kYawLimit = 30.0f;
constexpr float kPitchUpLimit = 15.0f;
constexpr float kPitchDownLimit = -10.0f;

// Texels whose alpha is at most this are not drawn (a face's alpha test).
constexpr float kAlphaCutoff = 0.1f;
