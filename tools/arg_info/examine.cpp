// examine(): loads the model through a counting stream, gathers what it
// holds, and hands the rest to the layout walk, the findings and the texture
// check.
#include "tools/arg_info/examine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "io/file_stream.h"
#include "io/platform.h"
#include "io/regular_file.h"
#include "model/face_walk.h"
#include "model/file_layout.h"
#include "model/head_folder.h"
#include "model/model.h"
#include "tools/arg_info/examine_parts.h"

namespace {

// This caps the examples, not the count: eight undrawn faces give badFaces 8 and five examples.
constexpr size_t kBadFaceExamples = 5;


// The model reader's stream, counting what the reader asks for and gets.
class CountingStream : public InputFileStream {
public:
    explicit CountingStream(const char* path) : InputFileStream(path) {}

    // A short read still adds its whole count to requested, as walkLayout compares that total with
    // the end of its own walk, which goes by record sizes and not by what the file had left.
    // Asking for 40 bytes with 12 left adds 40 to requested and 12 to delivered.
    int read(void* buffer, int32_t count) override {
        int got = InputFileStream::read(buffer, count);
        if (count > 0) requested += count;
        if (got > 0) delivered += got;
        return got;
    }

    int64_t requested = 0;
    int64_t delivered = 0;
};

// The bytes as the file holds them, up to the first zero byte when asked.
std::string rawText(const uint8_t* bytes, size_t size, bool stopAtZero) {
    // Without a zero byte std::find returns the end, so a name that fills its field is taken
    // whole.
    const size_t length = stopAtZero ? size_t(std::find(bytes, bytes + size, uint8_t(0)) - bytes) : size;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

void describeMaterials(ModelReport& report, const Model& model) {
    const MeshGeometry& geometry = model.mesh.geometry;
    // The map is ordered, so the materials are reported by rising index whatever the order of the
    // faces.
    std::map<int, MaterialUse> uses;
    walkFaces(geometry, geometry.numFaces, [&](const FaceVisit& face) {
        auto [found, added] = uses.try_emplace(face.materialIndex);
        MaterialUse& use = found->second;
        // The texture name, slot and eye come from the first face with this index; later faces
        // only add to the count.
        if (added) {
            use.materialIndex = face.materialIndex;
            use.textureName = face.textureName;
            use.slot = face.slot;
            use.eye = face.pivot != nullptr;
        }
        ++use.faces;
        if (!face.drawn) {
            ++report.badFaces;
            if (report.badFaceExamples.size() < kBadFaceExamples)
                report.badFaceExamples.push_back(
                    {face.index, {face.corner(0).vertexIndex, face.corner(1).vertexIndex, face.corner(2).vertexIndex}});
        }
    });
    for (auto& [materialIndex, use] : uses) {
        if (use.slot >= 0 && use.slot < kTextureSlots) use.file = textureFileNames[use.slot];
        // A load that gave up can leave a count without its table, so the pointer is tested before
        // the entry's name is read.
        use.hasEntry = use.slot >= 0 && use.slot < model.mesh.numTextureEntries && model.mesh.textureEntries;
        if (use.hasEntry)
            use.entryName = rawText(model.mesh.textureEntries[use.slot].name, kNameSize, true);
        report.materials.push_back(std::move(use));
    }
}

// The box of the finite vertices; the others are counted apart, as no box
// can hold them.
void describeBounds(ModelReport& report, const Model& model) {
    const MeshGeometry& geometry = model.mesh.geometry;
    if (!geometry.vertices || geometry.numVertices <= 0) return;
    // From these values the first finite vertex sets both ends of each axis: x = 3 makes min(inf,
    // 3) and max(-inf, 3) both 3. With no finite vertex the infinities stay, so the box means
    // something only when hasBounds is true.
    report.boundsMin.fill(std::numeric_limits<float>::infinity());
    report.boundsMax.fill(-std::numeric_limits<float>::infinity());
    for (int32_t i = 0; i < geometry.numVertices; ++i) {
        const Vertex& v = geometry.vertices[i];
        const float p[3] = {v.x, v.y, v.z};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            if (report.nonFiniteVertices++ == 0) report.firstNonFinite = i;
            continue;
        }
        report.hasBounds = true;
        for (int k = 0; k < 3; ++k) {
            report.boundsMin[size_t(k)] = std::min(report.boundsMin[size_t(k)], p[k]);
            report.boundsMax[size_t(k)] = std::max(report.boundsMax[size_t(k)], p[k]);
        }
    }
}

}  // namespace

// The steps feed one another: walkLayout needs the file size, the magic and the reader's totals;
// judgeModel reads what the walk, the bounds and the materials left in the report; judgeTextures
// takes its face counts from the materials.
ModelReport examine(const std::string& input) {
    ModelReport report;
    report.input = input;
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0) {
        report.modelPath = input;
        report.openError = whyNotOpened(input.c_str(), errno);
        return report;
    }
    if (S_ISDIR(info.st_mode)) {
        report.folder = input;
        report.modelPath = platform::joinPath(input, kModelFileName);
    } else {
        report.modelPath = input;
    }

    CountingStream in(report.modelPath.c_str());
    if (!in.isOpen()) {
        report.openError = whyNotOpened(report.modelPath.c_str(), errno);
        return report;
    }
    report.opened = true;
    struct stat modelInfo {};
    // For a folder, info describes the folder itself, so the model file needs a stat of its own.
    if (::stat(report.modelPath.c_str(), &modelInfo) == 0) report.fileSize = int64_t(modelInfo.st_size);

    Model model;
    LoadContext load;
    // A failed load does not end the work: the partly filled model is still walked to find where
    // the reader stopped.
    report.loadResult = model.load(in, load);
    report.readerStop = load.stop;
    report.bytesRequested = in.requested;
    report.bytesDelivered = in.delivered;
    report.version = model.version;
    report.name = rawText(model.name, kNameSize, true);
    {
        // The magic as the file has it; the reader keeps it to itself.
        uint8_t magic[kMagicSize] = {};
        std::FILE* file = openRegularFile(report.modelPath.c_str(), "rb");
        if (file) {
            // If the file ends inside the magic, fread returns fewer bytes and only those are
            // kept.
            if (std::fseek(file, kMagicOffset, SEEK_SET) == 0) {
                size_t got = std::fread(magic, 1, sizeof magic, file);
                report.magic = rawText(magic, got, false);
            }
            std::fclose(file);
        }
    }
    report.numFaces = model.mesh.geometry.numFaces;
    report.numVertices = model.mesh.geometry.numVertices;
    report.numTextureEntries = model.mesh.numTextureEntries;

    walkLayout(report, model);
    describeBounds(report, model);
    describeMaterials(report, model);
    judgeModel(report, model);
    if (!report.folder.empty()) {
        judgeTextures(report);
        judgeCommit(report);
    }
    return report;
}
