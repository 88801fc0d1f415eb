// The stages of a conversion, in the order convertModel runs them, each in
// a file of its own: winding and normals (normals.cpp), finding textures
// (textures.cpp), the materials' slots (slots.cpp), fitting the geometry
// to the format (fit.cpp), the textures (textures.cpp), the mesh
// (mesh.cpp); convert.cpp writes the model and sums up. arg-convert's own use.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/head_folder.h"
#include "tools/arg_convert/convert.h"
#include "tools/arg_convert/images.h"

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

// slots.cpp: materials to texture slots, the eyes first; materials that
// draw alike share one.
bool planSlots(const SourceModel& source, const ConvertOptions& options, SlotPlan& plan, ConvertResult& result);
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

// textures.cpp: writes one texture per slot into outdir. A texture that
// cannot be had makes its material solid, which changes its corners'
// coordinates: so this comes before the faces.
bool writeTextures(const SourceModel& source, const std::string& outdir, SlotPlan& plan, ConvertResult& result);
// The whole repeats by which a face's coordinates along one axis, the least
// of them `low`, move towards 0..1: a multiple of two where the texture
// mirrors (every other repeat is mirrored), none where it is clamped.
float repeatShift(float low, TextureWrap wrap);
// Removes the textures of slots from `slotsUsed` on, left by an earlier
// conversion into the same folder; only the viewer's own file names.
void removeUnusedSlotFiles(const std::string& outdir, size_t slotsUsed, ConvertResult& result);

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
