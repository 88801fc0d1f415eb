/*
 * Builds a head model and its textures by calculation and writes them as a model folder. DemoHead
 * holds the shape and the surface map, from which both meshes and pictures are made. buildModel
 * joins the parts into one mesh, noting where each part lies, and then describes them in the
 * remaining sections. writeDemoFolder checks the vertex total, adds the model and then the
 * textures to one FolderWriter, and commits only when every file has been added.
 */
#include "tools/make_demo_head/demo_head.h"

#include <cstring>
#include <memory>
#include <vector>

#include "io/platform.h"
#include "tools/make_demo_head/head_parts.h"
#include "tools/make_demo_head/textures.h"
#include "model/file_layout.h"
#include "model/view_pose.h"
#include "model/model_writer.h"
#include "textures/tga_writer.h"
#include "tools/common/folder_writer.h"

namespace {

// The grid has 170 x 200 = 34000 places. All parts share one vertex table with 16-bit indices, so
// a finer grid must leave room for the others; writeDemoFolder refuses a total above
// kMaxIndexedVertices.
constexpr int kGridRows = 170;
constexpr int kGridColumns = 200;

// The viewer looks down on the model by the camera's tilt; the head is made
// upright and leans back by as much, so that it faces the camera at rest.
Vec3 toUpright(Vec3 p) { return cameraTilt().apply(p); }
// A pure rotation, so buildParts can use it for positions and normals alike.
Vec3 toModel(Vec3 p) { return cameraTilt().inverse().apply(p); }

// Texture entry names, one per material in slot order.
const char* const kEntryNames[kDemoMaterials] = {"iris 0", "iris 1", "skin", "hair", "lashes", "shirt", "ears"};
// fillDescriptions and writeDemoFolder index textureFileNames by material number and rely on this.
static_assert(kDemoMaterials <= kTextureSlots, "every material has a texture file");

// Everything the model and its textures are made from.
struct DemoHead {
    // The pivots are given in the model's leaning frame and are turned upright first, as the shape
    // is worked out there.
    DemoHead()
        // Seen from the upright head, the camera stands straight ahead.
        : shape(toUpright(pivotOf(kEyePivots[0])), toUpright(pivotOf(kEyePivots[1])), {0, 0, kCameraDistance}),
          map(shape, kGridRows, kGridColumns) {}

    // The order of the parts fixes the order of their faces and vertices in the mesh, and of the
    // nodes and list entries that describe them. The eyes come last.
    std::vector<MeshPart> buildParts() const {
        std::vector<MeshPart> parts;
        auto add = [&](MeshPart part, int16_t material) {
            part.material = material;
            parts.push_back(std::move(part));
        };
        add(buildSkin(map, shape), kMaterialSkin);
        add(buildEar(shape, 1), kMaterialEars);
        add(buildEar(shape, -1), kMaterialEars);
        add(buildHair(map), kMaterialHair);
        add(buildLashes(shape, 0), kMaterialLashes);
        add(buildLashes(shape, 1), kMaterialLashes);
        add(buildBody(shape), kMaterialShirt);
        // Leans every part added so far. The eyes must be added after this, as they make their own
        // way to the model's frame and would be leaned twice.
        for (MeshPart& part : parts) part.transform(toModel, toModel);
        // The viewer turns each eye by its tilt about the pivot before
        // anything else, so the eyeball is made turned back by as much.
        for (int i = 0; i < kEyeCount; ++i) {
            MeshPart eye = buildEyeball(shape, i);
            const Vec3 centre = shape.eye(i).centre;
            const Rotation untilt = eyeTilt(kEyePivots[i]).inverse();
            // Takes the point relative to the eye's centre, leans it, turns it back by the tilt
            // and sets it on the pivot. The viewer's tilt then cancels the turn, leaving pivot +
            // toModel(p - centre); the centre itself lands on the pivot. Normals are directions,
            // so they take the turns without the shifts.
            eye.transform([&](Vec3 p) { return pivotOf(kEyePivots[i]) + untilt.apply(toModel(p - centre)); },
                          [&](Vec3 n) { return untilt.apply(toModel(n)); });
            add(std::move(eye), int16_t(i == 0 ? kMaterialEye0 : kMaterialEye1));
        }
        return parts;
    }

    // Must stay declared before map: members are made in this order, and map is built from shape.
    HeadShape shape;
    SurfaceMap map;
};

// Where one part lies in the shared face and vertex tables; entry i belongs to part i.
struct PartRange {
    int firstFace, faceCount, firstVertex, vertexCount;
};

// Joins the parts into one vertex table and one face table. The totals are counted first, as each
// table is allocated once at its full size.
void fillMesh(Model& model, const std::vector<MeshPart>& parts, std::vector<PartRange>& ranges) {
    size_t vertexTotal = 0, faceTotal = 0;
    for (const MeshPart& part : parts) {
        vertexTotal += part.positions.size();
        faceTotal += part.triangles.size();
    }
    MeshGeometry& geometry = model.mesh.geometry;
    Vertex* vertices = allocateTable(geometry.numVertices, geometry.vertices, int32_t(vertexTotal));
    Face* faces = allocateTable(geometry.numFaces, geometry.faces, int32_t(faceTotal));
    int v = 0, f = 0;
    for (const MeshPart& part : parts) {
        ranges.push_back({f, int(part.triangles.size()), v, int(part.positions.size())});
        // A part's triangles number its vertices from 0, so they are shifted by the vertices
        // already stored: with 100 before it, a part's vertex 5 becomes 105.
        int base = v;
        for (Vec3 p : part.positions) {
            vertices[v].x = float(p.x);
            vertices[v].y = float(p.y);
            vertices[v].z = float(p.z);
            ++v;
        }
        for (const Triangle& t : part.triangles) {
            Face& face = faces[f++];
            face.materialIndex = int16_t(part.material);
            for (int k = 0; k < 3; ++k) {
                // Narrowed to 16 bits here without a check; writeDemoFolder compares the total
                // with the limit before anything is written.
                face.vertexIndices[k] = uint16_t(base + t.vertex[k]);
                // The part keeps one normal per vertex, the file one per corner, so faces sharing
                // a vertex get equal copies. Texture coordinates belong to the triangle's corner,
                // so they may differ between faces at the same vertex.
                Vec3 n = part.normals[size_t(t.vertex[k])];
                face.cornerNormals[k][0] = float(n.x);
                face.cornerNormals[k][1] = float(n.y);
                face.cornerNormals[k][2] = float(n.z);
                face.cornerTexCoords[k][0] = float(t.texCoord[k].s);
                face.cornerTexCoords[k][1] = float(t.texCoord[k].t);
            }
        }
    }
}

// The sections the viewer does not draw from describe the parts, so the
// folder is also a complete example of the format.
void fillDescriptions(Model& model, const std::vector<MeshPart>& parts, const std::vector<PartRange>& ranges) {
    // Needs the mesh filled already: the ranges and the face and vertex counts are read below.
    const int materialCount = kDemoMaterials;
    AttributeSet* sets = allocateTable(model.numAttributeSets, model.attributeSets, materialCount);
    for (int m = 0; m < materialCount; ++m) {
        AttributeSet& set = sets[m];
        setName(set.name, kEntryNames[m]);
        set.word = uint16_t(m);
        Attribute* attributes = allocateTable(set.numAttributes, set.attributes, 2);
        setName(attributes[0].name, "texture file");
        attributes[0].value = uint32_t(m);
        // Copies the characters without a closing zero, so the block must be at least as long as
        // the name.
        std::memcpy(attributes[0].block, textureFileNames[m], std::strlen(textureFileNames[m]));
        setName(attributes[1].name, "texture slot");
        // The texture name, one above the slot: entry 2, "skin", gets 3.
        attributes[1].value = uint32_t(m + 1);
    }

    Node* roots = allocateTable(model.nodeList.numNodes, model.nodeList.nodes, 1);
    Node& root = roots[0];
    setName(root.name, "demo head");
    NamedBlock* about = allocateTable(root.numNamedBlocks, root.namedBlocks, 2);
    setName(about[0].name, "about");
    setName(about[0].block, "made procedurally by make-demo-head");
    setName(about[1].name, "frame");
    // The angle is plain text and does not follow the camera's tilt; change both together.
    setName(about[1].block, "faces +z, leaning back 20 degrees");
    // One child per part, in part order, under the single root.
    Node* children = allocateTable(root.numChildren, root.children, int32_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        Node& node = children[i];
        setName(node.name, parts[i].name);
        node.word = uint16_t(parts[i].material);
        NamedBlock* block = allocateTable(node.numNamedBlocks, node.namedBlocks, 1);
        setName(block->name, "material");
        setName(block->block, kEntryNames[parts[i].material]);
        // The three keys give the part's first face, face count and vertex count: 50 faces after
        // 200 others are stored as 200 and 50.
        KeySet* keys = allocateTable(node.numKeySets, node.keySets, 1);
        keys->word = uint16_t(i);
        allocateTable(keys->numKeysA, keys->keysA, 1)->key = uint32_t(ranges[i].firstFace);
        allocateTable(keys->numKeysB, keys->keysB, 1)->key = uint32_t(ranges[i].faceCount);
        allocateTable(keys->numKeysC, keys->keysC, 1)->key = uint32_t(ranges[i].vertexCount);
    }
    // At the root the same three tables hold totals instead: faces, vertices and parts.
    KeySet* rootKeys = allocateTable(root.numKeySets, root.keySets, 1);
    allocateTable(rootKeys->numKeysA, rootKeys->keysA, 1)->key = uint32_t(model.mesh.geometry.numFaces);
    allocateTable(rootKeys->numKeysB, rootKeys->keysB, 1)->key = uint32_t(model.mesh.geometry.numVertices);
    allocateTable(rootKeys->numKeysC, rootKeys->keysC, 1)->key = uint32_t(parts.size());

    Mesh& mesh = model.mesh;
    // The reverse of the attribute sets: here the file name is the entry's name, and the
    // material's name goes into the block.
    TextureEntry* textures = allocateTable(mesh.numTextureEntries, mesh.textureEntries, materialCount);
    for (int m = 0; m < materialCount; ++m) {
        setName(textures[m].name, textureFileNames[m]);
        textures[m].word = uint16_t(m);
        std::memcpy(textures[m].block, kEntryNames[m], std::strlen(kEntryNames[m]));
    }
    struct Value {
        const char* name;
        float value;
    };
    const Value values[] = {{"eye radius", float(kEyeRadius)}, {"head lean", float(kHeadTilt)},
                            {"camera distance", float(kCameraDistance)}};
    ValueEntry* valueEntries = allocateTable(mesh.numValueEntries, mesh.valueEntries, 3);
    for (int i = 0; i < 3; ++i) {
        setName(valueEntries[i].name, values[i].name);
        valueEntries[i].word = uint16_t(i);
        // Copies the float's bytes unchanged, with no conversion to a number of another type: 1.0f
        // is kept as the bits 0x3F800000.
        std::memcpy(&valueEntries[i].value, &values[i].value, sizeof(float));
    }
    ListEntry* lists = allocateTable(mesh.numListEntries, mesh.listEntries, int32_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        setName(lists[i].name, parts[i].name);
        lists[i].word = uint16_t(parts[i].material);
        // Unlike the node's keys, these also tell the first vertex, so both of the part's ranges
        // can be found from its list entry alone.
        lists[i].values[0] = uint32_t(ranges[i].firstFace);
        lists[i].values[1] = uint32_t(ranges[i].faceCount);
        lists[i].values[2] = uint32_t(ranges[i].firstVertex);
        lists[i].values[3] = uint32_t(ranges[i].vertexCount);
        ListItem* item = allocateTable(lists[i].numItems, lists[i].items, 1);
        item->wordA = uint16_t(parts[i].material);
        item->wordB = uint16_t(i);
    }
    const char* labels[] = {"front", "turned left", "turned right", "looking up", "looking down"};
    LabelEntry* labelEntries = allocateTable(mesh.numLabelEntries, mesh.labelEntries, 5);
    for (int i = 0; i < 5; ++i) {
        setName(labelEntries[i].name, labels[i]);
        labelEntries[i].word = uint16_t(i);
    }
}

// fillMesh writes the ranges that fillDescriptions reads, so the two calls cannot change places.
void buildModel(const DemoHead& head, Model& model) {
    model.version = kNewestVersion;
    setName(model.name, "demo head");
    std::vector<MeshPart> parts = head.buildParts();
    std::vector<PartRange> ranges;
    fillMesh(model, parts, ranges);
    fillDescriptions(model, parts, ranges);
}

}  // namespace

bool writeDemoFolder(const std::string& folder, const FaultReporter& report, std::string& error) {
    DemoHead head;
    std::unique_ptr<Model> model(new Model);
    buildModel(head, *model);
    // The total is known only once all parts are joined, so the check stands here, before any file
    // is handed to the writer.
    if (model->mesh.geometry.numVertices > kMaxIndexedVertices) {
        error = platform::joinPath(folder, kModelFileName) + ": the demo head has more positions than faces can index";
        return false;
    }
    FolderWriter writer(folder, report);
    if (!writer.add(kModelFileName, serializeModel(*model))) {
        error = writer.error();
        return false;
    }
    // The model is already serialised and not used again, so its memory is given back before the
    // pictures are painted.
    model.reset();
    // In material order, as picture m is written under textureFileNames[m]: swapping two lines
    // would put one part's picture on another.
    const Image images[kDemoMaterials] = {
        paintIris(512, 61),
        paintIris(512, 67),
        paintSkin(head.map, head.shape, 1024),
        paintHair(head.map, 1024, 512),
        paintLashes(256, 64),
        paintShirt(256),
        paintEar(128),
    };
    for (int m = 0; m < kDemoMaterials; ++m) {
        const Image& image = images[m];
        if (!writer.add(textureFileNames[m],
                        encodeTga(image.width, image.height, image.channels, image.pixels.data(), TgaRows::bottomFirst))) {
            error = writer.error();
            return false;
        }
    }
    // Reached only when the model and all textures were added; a failure above returns without
    // committing.
    if (!writer.commit()) {
        error = writer.error();
        return false;
    }
    return true;
}
