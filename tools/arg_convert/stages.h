// The stages of a conversion, in the order convertModel runs them, each in
// a file of its own: winding and normals (normals.cpp), finding textures
// (textures.cpp), finding the eyes (eyes.cpp), which way is up and front
// (orient.cpp), the eyes onto their pivots (fit.cpp), the materials' slots
// (slots.cpp), fitting the geometry to the format (fit.cpp), the textures
// (textures.cpp), the mesh (mesh.cpp); convert.cpp writes the model and sums
// up. arg-convert's own use.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/view_pose.h"
#include "tools/arg_convert/convert.h"
#include "tools/arg_convert/images.h"
#include "model/vec3.h"

class FolderWriter;
class Model;

// How one source material's texture coordinates reach its slot.
struct MaterialPlacement {
    int slot = -1;
    bool solid = false;  // its texture is one colour: every corner samples the centre
    bool cell = false;   // a cell of the shared slot's grid
    int column = 0, row = 0, grid = 1, cellPixels = 1;
    int repeats[2] = {1, 1};  // copies of the texture in its image, along u and v
};

struct Slot {
    std::string label;           // what it holds, for the summary
    std::vector<int> materials;  // source materials drawn with it
    bool placeholder = false;
};

// Which slot each source material is drawn with.
struct SlotPlan {
    std::vector<Slot> slots;
    std::vector<MaterialPlacement> placement;  // one per source material
    // Per source material: the material it is drawn as, itself unless an
    // earlier one draws alike (same texture, wrap and colour).
    std::vector<int> drawnAs;
};

// One eye: a material of its own (a shared eye material is split in two)
// and the sphere that best fits it, in the source's units.
struct EyePart {
    int material = -1;
    std::string found;   // what it was found as, for the summary
    std::string copyOf;  // the shared material it is a copy of, if any
    Vec3 centre;
    double radius = 0;
    bool spherical = false;  // else the centre is its box's
};

// The eyes in slot order once oriented: eye[k] turns about kEyePivots[k].
struct EyeParts {
    bool found = false;
    bool namedByOption = false;  // --eyes named them, in that order
    EyePart eye[kEyeCount];
};

// The source's directions that become the viewer's right (+x), up (+y) and
// front (+z, towards the camera); a turn without mirroring.
struct Orientation {
    Vec3 right = {1, 0, 0}, up = {0, 1, 0}, front = {0, 0, 1};
    Vec3 toUpright(Vec3 v) const { return {dot(v, right), dot(v, up), dot(v, front)}; }
};

// Sets the result's fault; returns false, for a stage to return.
bool failWith(ConvertResult& result, ConvertFault fault, const std::string& error);

std::string inQuotes(const std::string& name);

// normals.cpp: closed parts wound inside out are turned, normals that point
// against their faces flipped, each repair in a warning (--keep-normals:
// only the warning).
bool orientSurfaces(SourceModel& source, const ConvertOptions& options, ConvertResult& result);

// textures.cpp: the texture each material is drawn with (its file found,
// named in a warning when outside the source's folder), or none.
bool findTextures(SourceModel& source, const ConvertOptions& options, ConvertResult& result);

// The materials as a list for messages, with their faces and textures.
std::string materialList(const SourceModel& source, const std::vector<int>& which);

// eyes.cpp: the two eyes, named by --eyes or found by their names, each a
// material of its own; false on a name that --eyes gives and the source lacks.
bool findEyes(SourceModel& source, const ConvertOptions& options, EyeParts& eyes, ConvertResult& result);
// The sphere that best fits the eye's corners (least squares), or its box
// where no sphere fits.
void fitEyeSphere(const SourceModel& source, int material, EyePart& eye);

// orient.cpp: which way the source's up and front are, from the options,
// the eyes and the source's settings; puts the eye on the viewer's right first.
Orientation orientModel(SourceModel& source, const ConvertOptions& options, EyeParts& eyes,
                        ConvertResult& result);

// fit.cpp: turns the source upright; with eyes, moves, turns and scales it
// so that their centres land on the pivots, leaning it so that it faces the
// camera at rest, and turns each eye back by its fixed tilt. True when the
// model is placed (nothing is left to centre or scale).
bool placeOnEyes(SourceModel& source, const ConvertOptions& options, const Orientation& orientation,
                 EyeParts& eyes, ConvertResult& result, double& scale);

// slots.cpp: materials to texture slots, the eyes first; materials that
// draw alike share one.
bool planSlots(const SourceModel& source, const ConvertOptions& options, const EyeParts& eyes, SlotPlan& plan,
               ConvertResult& result);
// ' (with "b", "c", drawn alike)' for the materials drawn as `index`, or "".
std::string alikeNames(const SourceModel& source, const SlotPlan& plan, int index);

// fit.cpp: simplifies the meshes (with --simplify) until the format can
// index their positions and the reader take their faces.
bool fitToFormat(SourceModel& source, const ConvertOptions& options, ConvertResult& result);

// A position key: the float bits, with -0 taken as 0.
struct PositionKey {
    uint32_t bits[3];
    bool operator==(const PositionKey& other) const { return std::memcmp(bits, other.bits, sizeof bits) == 0; }
};

struct PositionHash {
    size_t operator()(const PositionKey& key) const {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : key.bits) h = (h ^ b) * 1099511628211ull;
        return size_t(h);
    }
};

inline PositionKey keyOf(const float* p) {
    PositionKey key;
    for (int k = 0; k < 3; ++k) {
        float v = p[k] == 0.0f ? 0.0f : p[k];
        std::memcpy(&key.bits[k], &v, sizeof v);
    }
    return key;
}

// Positions into the vertices of the model, centred and scaled as the
// options say; returns the scale.
double placeVertices(const std::vector<const float*>& positions, const ConvertOptions& options, Model& model);

// textures.cpp: writes one texture per slot into the folder (under the
// writer's temporary names). A texture that cannot be had makes its
// material solid, which changes its corners' coordinates: so this comes
// before the faces.
bool writeTextures(const SourceModel& source, FolderWriter& folder, SlotPlan& plan, ConvertResult& result);
// The whole repeats by which a face's coordinates along one axis, the least
// of them `low`, move towards 0..1: a multiple of two where the texture
// mirrors (every other repeat is mirrored), none where it is clamped.
float repeatShift(float low, TextureWrap wrap);
// Removes the textures of slots from `slotsUsed` on, left by an earlier
// conversion into the same folder, with the commit; only the viewer's own file names.
void removeUnusedSlotFiles(FolderWriter& folder, size_t slotsUsed, ConvertResult& result);

// mesh.cpp: the faces, vertices and texture entries of the model; returns the scale.
double buildMesh(const SourceModel& source, const SlotPlan& plan, const ConvertOptions& options, Model& model);

// One line on standard error that counts up, for large inputs; only on a
// terminal, as a log file would keep every step of it.
class Progress {
public:
    Progress(int64_t total, const char* what)
        : total_(total), what_(what), shown_(total > kProgressFaces && isatty(STDERR_FILENO)) {}
    ~Progress() {
        if (shown_ && last_ >= 0) std::fprintf(stderr, "\rarg-convert: %s: 100%% of %lld faces\n", what_,
                                               static_cast<long long>(total_));
    }
    void step(int64_t done) {
        if (!shown_) return;
        const int percent = int(done * 100 / std::max<int64_t>(1, total_));
        if (percent == last_) return;
        last_ = percent;
        std::fprintf(stderr, "\rarg-convert: %s: %3d%% of %lld faces", what_, percent, static_cast<long long>(total_));
        std::fflush(stderr);
    }

private:
    int64_t total_;
    const char* what_;
    bool shown_;
    int last_ = -1;
};
