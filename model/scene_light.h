// The viewer's fixed scene without any OpenGL: its background and the light
// and material state that its lit faces are computed from. The viewer sets
// the background, light 0's ambient and light 2's specular colour from these
// values and keeps OpenGL's defaults for the rest, which are written out here
// so that a page that computes the same light elsewhere reads them from one
// place. The viewer's scene test reads every one back from OpenGL.
#pragma once

// The opaque blue the window is cleared to.
inline constexpr float kClearColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// One light as the fixed pipeline holds it. Every light of the scene shines
// along the viewer's line of sight (a direction, w = 0, in eye space).
struct SceneLight {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float position[4];
};

// The enabled lights 0, 1 and 2: light 0 with the viewer's ambient colour and
// the default white, light 1 with all its defaults (no light at all), light 2
// with the viewer's specular colour.
constexpr int kSceneLightCount = 3;
inline constexpr SceneLight kSceneLights[kSceneLightCount] = {
    {{0.5f, 0.5f, 0.5f, 0.0f}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 0}},
    {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}},
    {{0, 0, 0, 1}, {0, 0, 0, 1}, {1.0f, 1.0f, 1.0f, 1.0f}, {0, 0, 1, 0}},
};

// The material every face is lit with (the viewer sets none), and the light
// model's own ambient colour; lighting is one-sided, with the viewer at
// infinity.
struct SceneMaterial {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emission[4];
    float shininess;
};
inline constexpr SceneMaterial kSceneMaterial = {
    {0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0.0f};
inline constexpr float kLightModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
