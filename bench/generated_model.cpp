/*
 * Builds benchmark models in memory and works out what their tables weigh. fillGeneratedModel sets
 * up the small tables with fixed counts and hands the mesh to fillGeneratedGeometry, which lays a
 * grid of vertices on an ellipsoid and then strings faces over it. allocateSameTables and
 * tableBytes walk the same tree of tables, one to allocate its shape again and the other to add up
 * its bytes, and each has a recursive helper for nodes. A table added to the model therefore needs
 * a place in both walks.
 */
#include "bench/generated_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/model_writer.h"

namespace {

// Faces store their vertex indices as uint16_t, so 65535 is the highest index they can hold.
constexpr int32_t kMaxVertices = 65536;
constexpr double kPi = 3.14159265358979323846;
// Half-axes of the head shape in model units.
constexpr double kHalfWidth = 75, kHalfHeight = 100, kHalfDepth = 85;

void setName(Name& name, const char* text) {
    // Clearing first leaves zeros behind a short text. A text as long as the field or longer is
    // cut to fit and leaves no terminating zero.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, std::strlen(text) < sizeof name ? std::strlen(text) : sizeof name);
}

// A null table weighs nothing, whatever count stands beside it.
template <class Record>
size_t bytesOf(int32_t count, const Record* table) {
    return table ? size_t(count) * sizeof(Record) : 0;
}

// The node's own record is left out, because the table that holds it has already counted it. Only
// what hangs below is added, with children handled by recursion.
size_t nodeBytes(const Node& node) {
    size_t total = bytesOf(node.numNamedBlocks, node.namedBlocks) + bytesOf(node.numChildren, node.children) +
                   bytesOf(node.numKeySets, node.keySets);
    for (int32_t i = 0; node.children && i < node.numChildren; ++i) total += nodeBytes(node.children[i]);
    for (int32_t i = 0; node.keySets && i < node.numKeySets; ++i) {
        const KeySet& keys = node.keySets[i];
        total += bytesOf(keys.numKeysA, keys.keysA) + bytesOf(keys.numKeysB, keys.keysB) +
                 bytesOf(keys.numKeysC, keys.keysC);
    }
    return total;
}

// Each table has to exist before its records can be given tables of their own, hence the order
// from parent to leaf. A null table in the shape asks for 0 records, and the loops rely on that 0
// so as not to index the null pointer.
void allocateSameNode(Node& node, const Node& shape) {
    allocateTable(node.numNamedBlocks, node.namedBlocks, shape.namedBlocks ? shape.numNamedBlocks : 0);
    allocateTable(node.numChildren, node.children, shape.children ? shape.numChildren : 0);
    for (int32_t i = 0; i < node.numChildren; ++i) allocateSameNode(node.children[i], shape.children[i]);
    allocateTable(node.numKeySets, node.keySets, shape.keySets ? shape.numKeySets : 0);
    for (int32_t i = 0; i < node.numKeySets; ++i) {
        KeySet& keys = node.keySets[i];
        const KeySet& from = shape.keySets[i];
        allocateTable(keys.numKeysA, keys.keysA, from.keysA ? from.numKeysA : 0);
        allocateTable(keys.numKeysB, keys.keysB, from.keysB ? from.numKeysB : 0);
        allocateTable(keys.numKeysC, keys.keysC, from.keysC ? from.numKeysC : 0);
    }
}

}  // namespace

void fillGeneratedGeometry(MeshGeometry& geometry, int32_t faces) {
    // A grid of rings x columns quads, two faces each, sized so one pass over
    // the surface takes about the wanted faces.
    int32_t quads = (faces + 1) / 2;
    // The root of 2 * quads gives about twice as many columns as rings, which keeps the steps
    // similar both ways: 10,000 faces make 5,000 quads, 100 columns and 50 rings, so 3.6 by 3.2
    // degrees. A ring needs three columns to enclose any space.
    int32_t columns = std::max(3, int32_t(std::lround(std::sqrt(2.0 * quads))));
    // Rounds up so that the grid does not fall short of the wanted quads. The minimum of one ring
    // keeps the latitude division defined when faces is 0.
    int32_t rings = std::max(1, (quads + columns - 1) / columns);
    // There is one more row of vertices than rings of quads. 200,000 faces would want 447 columns
    // and 224 rings, which is 100,575 vertices; the limit turns that into 256 by 255 quads with
    // exactly 65,536 vertices.
    if ((rings + 1) * columns > kMaxVertices) {
        columns = 256;
        rings = kMaxVertices / columns - 1;
    }
    Vertex* vertices = allocateTable(geometry.numVertices, geometry.vertices, (rings + 1) * columns);
    for (int32_t r = 0; r <= rings; ++r) {
        // From 80 degrees below the equator to 80 above: no poles to pinch.
        double latitude = (-80.0 + 160.0 * r / rings) * kPi / 180;
        for (int32_t c = 0; c < columns; ++c) {
            // The last column stops one step short of a full turn, so no vertex is doubled at the
            // seam; the faces wrap back to column 0 instead.
            double longitude = 2 * kPi * c / columns;
            Vertex& v = vertices[r * columns + c];
            v.x = float(kHalfWidth * std::cos(latitude) * std::sin(longitude));
            v.y = float(kHalfHeight * std::sin(latitude));
            v.z = float(kHalfDepth * std::cos(latitude) * std::cos(longitude));
        }
    }

    Face* table = allocateTable(geometry.numFaces, geometry.faces, faces);
    int32_t gridQuads = rings * columns;
    for (int32_t f = 0; f < faces; ++f) {
        // Two successive faces share a quad, and the modulo starts the next pass: on the largest
        // grid of 65,280 quads, face 130,560 is back on quad 0.
        int32_t quad = (f / 2) % gridQuads;
        int32_t r = quad / columns, c = quad % columns, next = (c + 1) % columns;
        // The corners run counter-clockwise seen from outside. Both triangles in pick keep that
        // order and share the diagonal from corner 0 to corner 2.
        uint16_t corners[4] = {uint16_t(r * columns + c), uint16_t(r * columns + next),
                               uint16_t((r + 1) * columns + next), uint16_t((r + 1) * columns + c)};
        const int pick[2][3] = {{0, 1, 2}, {0, 2, 3}};
        Face& face = table[f];
        // The quad's place in the grid in whole percent, 0 to 99. Shares 0 and 1 become materials
        // 0 and 1, and the other 98 are split six ways: share 18 gives 2 + 96 / 98 = 2, share 19
        // gives 2 + 102 / 98 = 3, and share 99 gives 2 + 582 / 98 = 7.
        int32_t share = quad * 100 / gridQuads;
        face.materialIndex = int16_t(share < 1 ? 0 : share < 2 ? 1 : 2 + (share - 2) * 6 / 98);
        for (int k = 0; k < 3; ++k) {
            uint16_t index = corners[pick[f % 2][k]];
            const Vertex& v = vertices[index];
            face.vertexIndices[k] = index;
            // The ellipsoid's normal: the position over the squared half-axes.
            double nx = v.x / (kHalfWidth * kHalfWidth), ny = v.y / (kHalfHeight * kHalfHeight),
                   nz = v.z / (kHalfDepth * kHalfDepth);
            // Not zero, since the vertices lie on the ellipsoid and not at its centre.
            double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            face.cornerNormals[k][0] = float(nx / length);
            face.cornerNormals[k][1] = float(ny / length);
            face.cornerNormals[k][2] = float(nz / length);
            face.cornerTexCoords[k][0] = float(index % columns) / float(columns);
            face.cornerTexCoords[k][1] = float(index / columns) / float(rings);
        }
    }
}

void fillGeneratedModel(Model& model, int32_t faces) {
    model.version = kNewestVersion;
    setName(model.name, "generated head");
    // allocateTable takes the count field along with the pointer, so the loops here run to the
    // field and not to a repeated constant.
    AttributeSet* sets = allocateTable(model.numAttributeSets, model.attributeSets, 4);
    for (int32_t i = 0; i < model.numAttributeSets; ++i) {
        setName(sets[i].name, "attributes");
        allocateTable(sets[i].numAttributes, sets[i].attributes, 3);
    }
    Node* root = allocateTable(model.nodeList.numNodes, model.nodeList.nodes, 1);
    setName(root->name, "head");
    Node* children = allocateTable(root->numChildren, root->children, 8);
    for (int32_t i = 0; i < root->numChildren; ++i) {
        setName(children[i].name, "part");
        allocateTable(children[i].numNamedBlocks, children[i].namedBlocks, 1);
        KeySet* keys = allocateTable(children[i].numKeySets, children[i].keySets, 1);
        allocateTable(keys->numKeysA, keys->keysA, 4);
        allocateTable(keys->numKeysB, keys->keysB, 4);
        allocateTable(keys->numKeysC, keys->keysC, 4);
    }
    Mesh& mesh = model.mesh;
    fillGeneratedGeometry(mesh.geometry, faces);
    allocateTable(mesh.numTextureEntries, mesh.textureEntries, 8);
    allocateTable(mesh.numValueEntries, mesh.valueEntries, 16);
    allocateTable(mesh.numLabelEntries, mesh.labelEntries, 8);
    ListEntry* lists = allocateTable(mesh.numListEntries, mesh.listEntries, 4);
    for (int32_t i = 0; i < mesh.numListEntries; ++i) allocateTable(lists[i].numItems, lists[i].items, 8);
}

void allocateSameTables(Model& model, const Model& shape) {
    allocateTable(model.numAttributeSets, model.attributeSets, shape.attributeSets ? shape.numAttributeSets : 0);
    // Runs to the model's own count: the shape may carry a count beside a null table, for which 0
    // records were asked above.
    for (int32_t i = 0; i < model.numAttributeSets; ++i)
        allocateTable(model.attributeSets[i].numAttributes, model.attributeSets[i].attributes,
                      shape.attributeSets[i].attributes ? shape.attributeSets[i].numAttributes : 0);
    allocateTable(model.nodeList.numNodes, model.nodeList.nodes, shape.nodeList.nodes ? shape.nodeList.numNodes : 0);
    for (int32_t i = 0; i < model.nodeList.numNodes; ++i)
        allocateSameNode(model.nodeList.nodes[i], shape.nodeList.nodes[i]);
    Mesh& mesh = model.mesh;
    const Mesh& from = shape.mesh;
    allocateTable(mesh.geometry.numFaces, mesh.geometry.faces, from.geometry.faces ? from.geometry.numFaces : 0);
    allocateTable(mesh.geometry.numVertices, mesh.geometry.vertices,
                  from.geometry.vertices ? from.geometry.numVertices : 0);
    allocateTable(mesh.numTextureEntries, mesh.textureEntries, from.textureEntries ? from.numTextureEntries : 0);
    allocateTable(mesh.numValueEntries, mesh.valueEntries, from.valueEntries ? from.numValueEntries : 0);
    allocateTable(mesh.numLabelEntries, mesh.labelEntries, from.labelEntries ? from.numLabelEntries : 0);
    allocateTable(mesh.numListEntries, mesh.listEntries, from.listEntries ? from.numListEntries : 0);
    for (int32_t i = 0; i < mesh.numListEntries; ++i)
        allocateTable(mesh.listEntries[i].numItems, mesh.listEntries[i].items,
                      from.listEntries[i].items ? from.listEntries[i].numItems : 0);
}

// Adds up record sizes only, so the Model object itself and the allocator's overhead are not in
// the sum.
size_t tableBytes(const Model& model) {
    size_t total = bytesOf(model.numAttributeSets, model.attributeSets);
    for (int32_t i = 0; model.attributeSets && i < model.numAttributeSets; ++i)
        total += bytesOf(model.attributeSets[i].numAttributes, model.attributeSets[i].attributes);
    total += bytesOf(model.nodeList.numNodes, model.nodeList.nodes);
    // The top nodes' records were added just above; nodeBytes brings in what hangs below them.
    for (int32_t i = 0; model.nodeList.nodes && i < model.nodeList.numNodes; ++i)
        total += nodeBytes(model.nodeList.nodes[i]);
    const Mesh& mesh = model.mesh;
    total += bytesOf(mesh.geometry.numFaces, mesh.geometry.faces) +
             bytesOf(mesh.geometry.numVertices, mesh.geometry.vertices) +
             bytesOf(mesh.numTextureEntries, mesh.textureEntries) +
             bytesOf(mesh.numValueEntries, mesh.valueEntries) +
             bytesOf(mesh.numLabelEntries, mesh.labelEntries) + bytesOf(mesh.numListEntries, mesh.listEntries);
    for (int32_t i = 0; mesh.listEntries && i < mesh.numListEntries; ++i)
        total += bytesOf(mesh.listEntries[i].numItems, mesh.listEntries[i].items);
    return total;
}
