// The findings: what keeps the folder from showing completely (problems)
// and what else a user should know (notes), in words.
#include <algorithm>
#include <cmath>
#include <map>

#include "io/platform.h"
#include "model/face_walk.h"
#include "model/model.h"
#include "model/view_pose.h"
#include "tools/arg_info/examine_parts.h"
#include "tools/common/folder_writer.h"

namespace {

// Half the height that the camera sees at the model's origin.
const double kViewHalfHeight = viewHalfHeightAt(kCameraDistance);

// The eye faces turn about fixed pivots: say where the eye geometry is
// compared with its pivot, so that a far-off eye is no surprise.
void describeEyes(ModelReport& report, const Model& model) {
    // The centre is the mean over face corners, not over distinct vertices, so a vertex shared by
    // three eye faces weighs three times. Only drawn faces are walked, as each corner's vertex is
    // dereferenced.
    const MeshGeometry& geometry = model.mesh.geometry;
    double sums[kEyeCount][3] = {};
    int64_t corners[kEyeCount] = {};
    walkDrawnFaces(geometry, geometry.numFaces, [&](const FaceVisit& face) {
        // A negative eye marks a face that belongs to no eye; it must not reach the arrays below
        // as an index.
        if (face.eye < 0) return;
        double* sum = sums[face.eye];
        for (int k = 0; k < 3; ++k) {
            const Vertex& v = *face.corner(k).vertex;
            sum[0] += v.x;
            sum[1] += v.y;
            sum[2] += v.z;
            ++corners[face.eye];
        }
    });
    for (int eye = 0; eye < kEyeCount; ++eye) {
        // An eye without drawn faces gets no note, and the division below never meets a zero
        // count.
        if (corners[eye] == 0) continue;
        const EyePivot* pivot = &kEyePivots[eye];
        const double* sum = sums[eye];
        const double count = double(corners[eye]);
        const double c[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
        // This is the straight-line distance. A centre that is off by 9, 12 and 0 gives sqrt(81 +
        // 144) = 15, which is not above 15, so the note ends without the remark about swinging.
        const double distance = std::sqrt((c[0] - pivot->x) * (c[0] - pivot->x) + (c[1] - pivot->y) * (c[1] - pivot->y) +
                                          (c[2] - pivot->z) * (c[2] - pivot->z));
        char text[256];
        std::snprintf(text, sizeof text,
                      "eye faces of material index %d are centred at (%.1f, %.1f, %.1f), %.1f units from "
                      "their pivot (%.1f, %.1f, %.1f)%s",
                      eye, c[0], c[1], c[2], distance, pivot->x, pivot->y, pivot->z,
                      distance > 15 ? ": they swing about it rather than turn in place" : "");
        report.notes.push_back(text);
    }
}

}  // namespace

// Only exactly 1 takes the singular, so 0 gives "0 vertices". The two forms may carry a verb too,
// as "face names" and "faces name" do, to keep the sentence in agreement.
std::string plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// This must run after walkLayout, describeBounds and describeMaterials, whose results it puts into
// words; the model itself is used only for the eyes. Problems and notes keep the order in which
// they are pushed here.
void judgeModel(ModelReport& report, const Model& model) {
    if (report.loadResult != 0) {
        // The walk's account names both the reason and the place; the fixed text stands in when
        // the walk recorded no failure.
        std::string why = report.failure ? report.failure->reason + " (" + describeLocation(report.failure->where) + ")"
                                         : "the header is refused";
        report.problems.push_back({report.modelPath, "the model did not load (result 1): " + why +
                                  "; the viewer shows only the blue background"});
    }
    if (report.truncation) {
        const std::string cut = "the file ends at offset " + std::to_string(report.fileSize) + ", inside " +
                                describeLocation(*report.truncation) +
                                "; the reader fills what is missing with defaults";
        // Cut past the faces, the vertices and the count of texture entries,
        // it loses nothing that the viewer draws.
        if (report.loadResult == 0 && report.drawnPartsEnd > 0 && report.fileSize >= report.drawnPartsEnd)
            report.notes.push_back(cut + ", past the faces, vertices and texture count that the viewer draws from, "
                                         "so it draws the whole model");
        else
            report.problems.push_back({report.modelPath, cut});
    }
    // After a failed load the first problem already says that only the background shows, so an
    // empty face table is reported only for a load that succeeded.
    if (report.loadResult == 0 && report.numFaces == 0)
        report.problems.push_back({report.modelPath, "the model has no faces; the viewer shows only the blue background"});
    if (report.badFaces > 0)
        report.problems.push_back({report.modelPath, plural(report.badFaces, "face names", "faces name") +
                                  " a vertex outside the vertex table (" +
                                  plural(report.numVertices, "vertex", "vertices") + ") and " +
                                  (report.badFaces == 1 ? "is" : "are") + " not drawn"});
    if (report.nonFiniteVertices > 0)
        report.problems.push_back({report.modelPath, plural(report.nonFiniteVertices, "vertex has", "vertices have") +
                                  " a coordinate that is not finite (inf or NaN), the first vertex " +
                                  std::to_string(report.firstNonFinite) +
                                  "; faces that use them draw nothing, or streaks"});
    if (report.trailingBytes > 0)
        report.notes.push_back(plural(report.trailingBytes, "byte", "bytes") +
                               " after the mesh section are ignored");
    if (report.numTextureEntries > kTextureSlots)
        report.notes.push_back("the mesh has " + std::to_string(report.numTextureEntries) +
                               " texture entries; the viewer loads the first " + std::to_string(kTextureSlots) +
                               " only");
    if (!report.walkMismatch.empty()) report.notes.push_back("internal check failed: " + report.walkMismatch);
    // The findings below describe how a loaded model is drawn. After a failed load the viewer
    // draws none of it, so they are left out.
    if (report.loadResult != 0) return;

    for (const MaterialUse& use : report.materials) {
        const bool one = use.faces == 1;
        const std::string faces = plural(use.faces, "face", "faces") + " of material index " +
                                  std::to_string(use.materialIndex);
        // The order of the tests matters. Name 0 comes first because its slot is -1, which the
        // later tests are not meant for: material index 255 gives 256, which is 0 in 8 bits. A
        // slot past the last file comes next, as it has no image whether or not the mesh has an
        // entry for it.
        if (use.textureName == 0)
            report.notes.push_back(faces + (one ? " binds" : " bind") +
                                   " texture name 0 and " + (one ? "is" : "are") + " drawn without a texture");
        else if (use.slot >= kTextureSlots)
            report.problems.push_back({report.modelPath, faces + (one ? " uses" : " use") +
                                                             " a slot past the eighth, which has no file, so " +
                                                             (one ? "it is" : "they are") + " drawn without an image"});
        else if (!use.hasEntry)
            report.problems.push_back({report.modelPath, faces + (one ? " has" : " have") +
                                                             " no texture entry (the mesh has " +
                                                             std::to_string(report.numTextureEntries) + "), so " +
                                                             (one ? "it is" : "they are") + " drawn without an image"});
    }
    if (report.hasBounds) {
        double extent = 0;
        // The extent is the longest side of the box: sides of 120, 200 and 90 give 200.
        // Subtracting as double keeps two huge float bounds of opposite sign from overflowing to
        // infinity.
        for (size_t k = 0; k < 3; ++k) extent = std::max(extent, double(report.boundsMax[k]) - report.boundsMin[k]);
        if (extent > 2 * kViewHalfHeight)
            report.notes.push_back("the model is " + std::to_string(int64_t(extent)) +
                                   " units across, more than the camera sees (about " +
                                   std::to_string(int64_t(2 * kViewHalfHeight)) + " units at the origin)");
        else if (extent < 10)
            report.notes.push_back("the model is under 10 units across: it shows as a few pixels (a head of "
                                   "about 200 units fills the view)");
    }
    describeEyes(report, model);
}

// Each slot gets an entry in the report, even one that the viewer does not load, but problems and
// notes are made only for loaded slots. It needs the folder, the materials and the texture-entry
// count to be filled in already.
void judgeTextures(ModelReport& report) {
    std::map<int, int64_t> facesBySlot;
    // Counts are added up because several material indices can share a slot: 0 and 256 both give
    // name 1 in 8 bits. After a failed load the map stays empty and each texture reports 0 faces.
    if (report.loadResult == 0)
        for (const MaterialUse& use : report.materials)
            if (use.slot >= 0) facesBySlot[use.slot] += use.faces;
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        TextureFile texture = examineTexture(platform::joinPath(report.folder, textureFileNames[slot]));
        texture.slot = slot;
        texture.file = textureFileNames[slot];
        // With three texture entries, slots 0, 1 and 2 are loaded and the other files are examined
        // but not judged.
        texture.loaded = slot < report.numTextureEntries;
        texture.faces = texture.loaded ? facesBySlot[slot] : 0;
        const std::string what = texture.file + " (slot " + std::to_string(slot) + ")";
        if (texture.loaded && !texture.accepted) {
            // Only the unreadable result makes the viewer print its line; for any other refusal
            // the finding says that the viewer stays silent.
            const std::string effect = texture.loaderResult == kTextureUnreadable
                                         ? std::string("the viewer prints \"") + kRefusedTextureLine + "\""
                                                                                  : "the viewer says nothing";
            // A missing image is a problem only if faces would show it; otherwise it is a note.
            if (texture.faces > 0)
                report.problems.push_back({platform::joinPath(report.folder, texture.file), texture.reason + "; " + effect + " and " +
                                          plural(texture.faces, "face is", "faces are") + " drawn without an image"});
            else
                report.notes.push_back(what + ": " + texture.reason + "; " + effect + ", but no face uses it");
        }
        if (texture.loaded && texture.accepted && texture.storedTopToBottom && texture.faces > 0) {
            ++report.texturesUpsideDown;
            report.notes.push_back(what + ": stored top-to-bottom, so the viewer shows it upside down on " +
                                   plural(texture.faces, "face", "faces"));
        }
        report.textures.push_back(texture);
    }
}

// An empty journal path means there is nothing to report. Inserting at the front moves the
// problems already there back by one, so this may run after the other checks.
void judgeCommit(ModelReport& report) {
    // First among the problems, as it may be why the others are there.
    if (const std::string journal = unfinishedCommitJournal(report.folder); !journal.empty())
        report.problems.insert(report.problems.begin(), {journal, kUnfinishedCommitText});
}
