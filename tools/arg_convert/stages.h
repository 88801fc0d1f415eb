// The stages of a conversion, each a job of its own in a file of its own,
// in the order the run (run.cpp) and the two calls of convert.h run them.
// One SourceModel passes through them all; each section below says what
// its stage reads and what of the model it changes. No stage calls a later
// one; what several share is in materials.h, atlas.h and topology.h.
//
//    1. import          import.cpp        the file into the SourceModel (run by the caller)
//       decide (convert.cpp):
//   1b. own exports     own_export.cpp    arg-export's own heads back as drawn
//    2. repair winding  winding.cpp       faces and normals that point inward
//    3. find textures   find_textures.cpp the file or embedded image of each material
//    4. find eyes       eyes.cpp          the two eyes, each a material of its own
//                       eye_layers.cpp    an eye's layers drawn through one atlas
//   4b. placement       placement.cpp     on the eyes' pivots, centred and scaled, kept in place, or as drawn
//    5. orient          orient.cpp        which way is up and front; the eyes in slot order
//   5b. name eye copies eyes.cpp          the eyes' copied materials named by their slots
//       build (convert.cpp):
//    6. place           place.cpp         upright, then as the placement says
//   6b. face camera     winding.cpp       open surfaces without normals turned to the camera
//    7. check the fit   check_fit.cpp     the eyes on their pivots, a sane scale, up across the eyes
//    8. plan slots      slots.cpp         materials to texture slots
//    9. fit to format   fit_format.cpp    within the format's counts (--simplify)
//   10. slot images     slot_images.cpp   one TGA image per slot, in memory
//   11. build mesh      mesh.cpp          the model's tables, copied from the source
//   12. untilt          eye_tilt.cpp      (--untilt-eyes) the eyes turned back by their tilt
//   13. write           run.cpp           the textures and the model file, then the folder put in place
//
// The slots are planned before the format is fitted, so that a model with
// too many materials is refused for them whatever its size. The time limit
// (the options' deadline) holds them all: decide and build check it between
// stages, and the stages that search the disk or decode images before each
// search or decoding. arg-convert's own use.
#pragma once

#include <string>
#include <vector>

#include "model/vec3.h"
#include "model/view_pose.h"
#include "tools/arg_convert/atlas.h"
#include "tools/arg_convert/conversion.h"
#include "tools/arg_convert/images.h"
#include "tools/arg_convert/source.h"

class Model;

// ---- 1b. own exports (own_export.cpp)
// Reads whether arg-export wrote the source and the options that place it.
// A head it wrote, given none of them, is converted back as it was drawn:
// the options of that round trip (named in the summary); else the options
// as given. Changes nothing of the source.
ConvertOptions optionsFor(const SourceModel& source, const ConvertOptions& options, ConvertResult& result);

// ---- 2. repair winding (winding.cpp)
// Reads the positions, faces and the source's own normals. Changes the
// order of the corners of faces of closed parts wound inside out (and of
// parts without normals closed but for a few holes) and of open bodies
// wound inside out against their normals, flips normals that point against
// their faces into closed parts and open bodies (only a warning each with
// --keep-normals), leaves open sheets whose normals disagree with their
// winding to 6b, and gives the meshes without normals of their own smooth
// ones.
bool repairWinding(SourceModel& source, const ConvertOptions& options, ConvertResult& result);

// ---- 3. find textures (find_textures.cpp)
// Reads each material's texture name and the source's folder, each
// distinct name searched for once (with --no-outside-files, inside the
// folder alone). Changes each material's useTexture and textureFile (the
// file found, named in a warning when outside the source's folder), and
// clears a texture name that the importer made up. False when the time
// limit passes.
bool findTextures(SourceModel& source, const ConvertOptions& options, ConvertResult& result);

// ---- 4. find eyes (eyes.cpp)
// One eye: a material of its own (a shared eye material is split in two)
// and the sphere that best fits it, in the source's units.
struct EyePart {
    int material = -1;
    std::string found;   // what it was found as, for the summary
    std::string copyOf;  // the shared material it is a copy of, if any
    Vec3 centre;
    double radius = 0;
    bool spherical = false;  // else the centre is its box's
    int side = 0;            // -1 the subject's left, 1 its right, as its name marks it; 0 unmarked
};

// The eyes; in slot order once oriented: eye[k] turns about kEyePivots[k].
struct EyeParts {
    bool found = false;
    bool namedByOption = false;  // --eyes named them, in that order
    EyePart eye[kEyeCount];
};

// Reads the names of materials, meshes and nodes, and the positions: the
// first level whose eye parts look like a pair of eyeballs (never shells,
// occlusion layers, tear lines or glasses), else the first with any. Moves
// the eyes' faces into meshes of their own, each eye's material its own (a
// copy where others share it, named by its slot once the eyes are in slot
// order: 5b), and tallies the materials again. An eye's part that is a layer on
// a wider sphere (an iris alone) takes in the pieces of other parts on that
// sphere, its eyeball first. Connected pieces of an eye's part
// that do not lie on its eyeball's sphere (lashes, lids) stay where they
// were, with a warning; transparent layers over an opaque eye, and
// transparent pieces around it (an occlusion shell), are left out;
// an eye of several opaque layers gets an atlas (below) and its faces'
// texture coordinates move into its cells. False on a name that --eyes
// gives and the source lacks, and (bad data) on the eyeballs of two heads
// that names tell apart: the error names the --eyes that picks one; where
// none do, the first head's eyes, with a warning.
bool findEyes(SourceModel& source, const ConvertOptions& options, EyeParts& eyes, ConvertResult& result);
// An eye drawn from several materials (sclera, iris, pupil: eye_layers.cpp)
// gets one of its own whose texture is an atlas of their images or colours,
// one cell each, its faces' texture coordinates moved into their cells.
struct EyeAtlas {
    std::vector<int> layers;  // source materials, one cell each
    int grid = 1;             // cells along each side
};
// The layers' images into the eye's material, as an embedded texture.
void makeEyeAtlas(const SourceModel& source, const EyeAtlas& atlas, SourceMaterial& eye, ConvertResult& result);
// Texture coordinates of a face of `material` moved into its cell.
void intoAtlasCell(const EyeAtlas& atlas, int material, float (&uv)[2]);

// The sphere that best fits the corners of the material's faces, or its box
// where no sphere fits: sets the eye's centre, radius and spherical.
void fitEyeSphere(const SourceModel& source, int material, EyePart& eye);

// ---- 4b. placement (placement.cpp)
// How the model is placed, decided once here; orient, place and check the
// fit read it.
enum class ModelPlacement {
    onEyePivots,       // the eyes' centres onto their pivots
    centredAndScaled,  // no eyes: centred, its largest side kTargetSize
    keptInPlace,       // --scale or --no-centre: the source's place and axes (unless --up or --front)
    asDrawn,           // a head arg-export wrote: kept in place, its eyes already on their pivots
};

// Whether the source's place and axes stay as they are.
constexpr bool keepsSourcePlace(ModelPlacement placement) {
    return placement == ModelPlacement::keptInPlace || placement == ModelPlacement::asDrawn;
}
// Whether the eyes turn about their pivots where they are placed (placed
// there, or as drawn).
constexpr bool eyesOnPivots(ModelPlacement placement) {
    return placement == ModelPlacement::onEyePivots || placement == ModelPlacement::asDrawn;
}

// Reads the options and whether eyes were found; changes nothing.
ModelPlacement choosePlacement(const ConvertOptions& options, const EyeParts& eyes);

// ---- 5. orient (orient.cpp)
// The source's directions that become the viewer's right (+x), up (+y) and
// front (+z, towards the camera); a turn without mirroring.
struct Orientation {
    Vec3 right = {1, 0, 0}, up = {0, 1, 0}, front = {0, 0, 1};
    Vec3 toUpright(Vec3 v) const { return {dot(v, right), dot(v, up), dot(v, front)}; }
};

// Reads the options (the file's own axes, turned as the importer turned the
// file: importTurn), the eyes, the positions (the front from the plane of
// the face's front surface about them, else their gaze; the nose and that
// plane from the skin about the eyes, never from pieces that stand off it), the source's axis settings and
// its format's convention (formats.h); with the model kept in place, its
// own axes unless --up or --front. Puts the eye on the viewer's right
// first; changes nothing of the source. False (bad usage) on --up or
// --front along the eye line, or --up along the way the face looks.
bool orientModel(const SourceModel& source, const ConvertOptions& options, ModelPlacement placement, EyeParts& eyes,
                 Orientation& orientation, ConvertResult& result);

// ---- 5b. name eye copies (eyes.cpp)
// Reads the eyes in slot order. Changes the names of the eyes' copied
// materials: the material they copy and their slot.
void nameEyeCopies(SourceModel& source, const EyeParts& eyes);

// ---- 6. place (place.cpp)
// Reads the placement, the orientation, the eyes and the options. Changes
// every position and normal: turned upright, then, on the eye pivots,
// moved, turned and scaled so that the eyes' centres land on the pivots,
// leaning to face the camera at rest, each eye turned back by its fixed
// tilt; else centred (unless --no-centre) and scaled to kTargetSize (or by
// --scale). Returns the scale.
double placeModel(SourceModel& source, const ConvertOptions& options, ModelPlacement placement,
                  const Orientation& orientation, const EyeParts& eyes, ConvertResult& result);

// ---- 6b. face camera (winding.cpp)
// Reads the placed positions, faces and normals. Reverses the faces, and the
// normals made for them, of each open part without normals of its own
// (neither closed nor closed but for a few holes) that, by the area the
// camera at rest sees (looking along -z), mostly faces away from it; of an
// open sheet whose own normals point against its winding, reverses the
// faces where they face away from the camera, else flips the normals. With
// a warning each, and only the warning with --keep-normals.
void faceTheCamera(SourceModel& source, const ConvertOptions& options, ConvertResult& result);

// ---- 7. check the fit (check_fit.cpp)
// Reads the placed positions, the eyes (their centres as found in the
// source), the orientation and the scale; changes nothing. Refuses (bad
// data, in a sentence that names the check and what to try), however the
// model is placed, positions or a scale that are not finite and faces that
// reach far past what the camera sees; placed on the eye pivots, an up that
// leans from across the eye line or an eye whose centre, found again from
// the placed faces, is off its pivot; with eyes that turn about their pivots
// (placed there, or as drawn), a model far larger than its eyes or a head
// far narrower along the eye line than the eyes lie apart.
bool checkFit(const SourceModel& source, ModelPlacement placement, const Orientation& orientation, const EyeParts& eyes,
              double scale, ConvertResult& result);

// ---- 8. plan slots (slots.cpp)
// How one source material's texture coordinates reach its slot.
struct MaterialPlacement {
    int slot = -1;
    bool solid = false;  // its texture is one colour: every corner samples the centre
    bool inAtlas = false;  // a cell of the shared slot's atlas (atlas.h)
    AtlasCell cell;
    int grid = 1;
    int repeats[2] = {1, 1};  // copies of the texture in its image, along u and v
    // Drawn from its vertex colours (slot_images.cpp): its faces, in the
    // source's order, each a cell of `cellSide` texels a side in its image of
    // `imageSide`, `cellColumns` cells across from the bottom left; 0 where not.
    int cellSide = 0;
    int cellColumns = 0;
    int imageSide[2] = {0, 0};
};

struct Slot {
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

// Reads the materials and the eyes; changes nothing of the source. The eyes
// take slots 0 and 1, materials that draw alike share one.
bool planSlots(const SourceModel& source, const ConvertOptions& options, const EyeParts& eyes, SlotPlan& plan,
               ConvertResult& result);

// ---- 9. fit to format (fit_format.cpp)
// Reads the positions and faces. With --simplify, changes the meshes' faces
// until the format can index their positions and the reader take their
// faces; without it, refuses a model past either.
bool fitToFormat(SourceModel& source, const ConvertOptions& options, ConvertResult& result);
// Without --simplify, refuses a model past either count as fitToFormat
// would; it needs only the imported meshes, so the run asks it first, before
// any stage takes its time over a model it would refuse. Changes nothing.
bool fitsWithoutSimplifying(const SourceModel& source, const ConvertOptions& options, ConvertResult& result);

// ---- 10. slot images (slot_images.cpp)
// A file of the folder, in memory.
struct TextureFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Reads the materials, their textures, their faces' texture coordinates and
// vertex colours. A material without a texture of its own whose faces have
// vertex colours is drawn from them: each face gets a cell of its image
// holding its corners' colours (2 x 2 texels, whose filtering between their
// centres blends the three across the face as the corners do; one texel,
// the corners' mean, where the faces are too many for that), and a warning
// names any other whose colours are not drawn.
// Makes one TGA image per slot, named as its slot's file; changes the plan:
// a texture that cannot be had makes its material solid, which changes its
// corners' coordinates, so this comes before the mesh. Each image is
// decoded once for all the materials that share it (or taken from
// `ahead`, decoded while the geometry's stages ran), and none once the
// options' deadline has passed (the caller then refuses the source).
// Changes nothing of the source.
class ImagesAhead;
void makeSlotImages(const SourceModel& source, const ConvertOptions& options, SlotPlan& plan,
                    std::vector<TextureFile>& textures, ConvertResult& result, ImagesAhead* ahead = nullptr);
// The texture coordinates of corner `corner` of the `face`-th face of a
// material drawn from its vertex colours (cellSide > 0).
void colourCellCorner(const MaterialPlacement& place, int64_t face, int corner, float out[2]);

// ---- 11. build mesh (mesh.cpp)
// Reads the placed source and the plan; copies its positions into the
// vertex table (one per distinct position), its corners into faces with
// their texture coordinates in their slot's image, and one texture entry
// per slot. The faces keep the source's order, but where it begins with an
// eye the eyes' faces go after all the others. Changes nothing of the source.
void buildMesh(const SourceModel& source, const SlotPlan& plan, Model& model);

// ---- 12. untilt (eye_tilt.h), with --untilt-eyes: on the model's tables.

// ---- 13. write (run.cpp): the run puts build's textures and model into the folder.
