// The one source model that every stage of a conversion reads and changes
// (stages.h): as the Open Asset Import Library reads it, reduced to what the
// head format can hold: triangles of positions with per-corner normals and
// texture coordinates, one material each.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/rotation.h"

class EarlyImages;  // materials.h

struct SourceVertex {
    float position[3] = {};
    float normal[3] = {};
    float uv[2] = {0.5f, 0.5f};
};

// One material's triangles, indexed into its own vertices.
struct SourceMesh {
    int material = 0;
    std::string name;                // the mesh's own name, may be empty
    std::vector<std::string> nodes;  // the node that holds it and its parents, nearest first
    bool hasUvs = false;
    bool storedNormals = false;  // the source's own, not made from the winding
    std::vector<SourceVertex> vertices;
    // The source's own vertex colours (red, green, blue, alpha from 0 to 1),
    // one per vertex; empty where it has none.
    std::vector<std::array<float, 4>> colors;
    std::vector<uint32_t> indices;  // three per triangle
    // The source names it as an eye outright (a humanoid's eye bone holds
    // it): -1 the left eye, 1 the right, 0 neither.
    int eyeBone = 0;
};

// How a texture continues past its edges, along u and along v.
enum class TextureWrap { repeat, mirror, clamp };

struct SourceMaterial {
    std::string name;
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    std::string texture;  // as the model names it; empty when untextured
    // A texture inside the model file: compressed bytes (embeddedHeight 0) or
    // embeddedWidth x embeddedHeight texels of blue, green, red, alpha.
    bool embedded = false;
    std::vector<uint8_t> embeddedData;
    unsigned embeddedWidth = 0;
    unsigned embeddedHeight = 0;
    TextureWrap wrap[2] = {TextureWrap::repeat, TextureWrap::repeat};
    // Tallied from the meshes (tallyMaterials).
    int64_t faces = 0;
    bool hasUvs = false;  // some triangle of it has texture coordinates
    bool hasColors = false;  // some triangle of it has vertex colours
    // Found by the converter: whether the texture is drawn, and the file on
    // disk it comes from (empty for an embedded one).
    bool useTexture = false;
    std::string textureFile;
};

// One of the six axis directions: axis 0, 1, 2 for x, y, z.
struct AxisDirection {
    int axis = -1;  // -1: not known
    int sign = 1;
    bool known() const { return axis >= 0; }
};

struct SourceModel {
    std::string folder;  // the model file's folder, for relative texture paths
    // Up and front as the source's own settings name them, where the importer gives them.
    AxisDirection metadataUp, metadataFront;
    // The file's name as given, whose extension names its format.
    std::string path;
    // The importer's own turn of the file's axes as stored into the positions
    // here (Z-up formats that it turns to Y-up); none for the others.
    Rotation importTurn;
    // arg-export wrote it: its eye nodes stand at the pivots.
    bool ownExport = false;
    // What the import read, or refused, outside the source's folder: a
    // warning each.
    std::vector<std::string> importWarnings;
    // Every file the import opened (the model file, material libraries,
    // buffers, images), as it is on disk: what a conversion must not replace.
    std::vector<std::string> openedFiles;
    std::vector<SourceMaterial> materials;
    std::vector<SourceMesh> meshes;
    // The images embedded in the file, decoding since the importer read it.
    std::shared_ptr<EarlyImages> earlyImages;
    // A source the import only counted, as the format cannot hold it
    // unsimplified (ImportLimits::countPastTheFormat): its triangles and
    // the distinct positions of their corners; no meshes.
    struct Counts {
        bool only = false;
        int64_t faces = 0;
        size_t positions = 0;
    } counted;

    int64_t triangles() const;
    // Each material's faces and whether they have texture coordinates, from the meshes.
    void tallyMaterials();
};

int64_t triangleCount(const std::vector<SourceMesh>& meshes);

// Each corner's normal made usable: unit length, or the triangle's own
// where the source's is none.
void repairNormals(SourceMesh& mesh);
