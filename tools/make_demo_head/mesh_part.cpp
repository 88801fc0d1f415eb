/*
 * Builds indexed triangle meshes from grids of points, then gives them smooth normals and moves
 * them. addGrid asks its callbacks for positions and texture coordinates and appends to the part,
 * so several grids can share one. computeNormals reads the finished triangles, so it belongs after
 * the last of them is added.
 */
#include "tools/make_demo_head/mesh_part.h"

void MeshPart::addTriangle(int a, int b, int c, TexCoord ta, TexCoord tb, TexCoord tc) {
    // In a collapsed first row a cell's corners a and e are one vertex, so its triangle a, d, e is
    // dropped and a, b, d stays.
    if (a == b || b == c || a == c) return;
    Triangle t;
    t.vertex[0] = a;
    t.vertex[1] = b;
    t.vertex[2] = c;
    t.texCoord[0] = ta;
    t.texCoord[1] = tb;
    t.texCoord[2] = tc;
    triangles.push_back(t);
}

void MeshPart::computeNormals() {
    std::vector<Vec3> sums(positions.size());
    for (const Triangle& t : triangles) {
        Vec3 a = positions[size_t(t.vertex[0])];
        Vec3 b = positions[size_t(t.vertex[1])];
        Vec3 c = positions[size_t(t.vertex[2])];
        Vec3 n = cross(b - a, c - a);  // twice the area, outward
        for (int v : t.vertex) sums[size_t(v)] = sums[size_t(v)] + n;
    }
    normals.resize(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) normals[i] = normalize(sums[i]);
}

void MeshPart::transform(const std::function<Vec3(Vec3)>& point, const std::function<Vec3(Vec3)>& direction) {
    for (Vec3& p : positions) p = point(p);
    // The direction function may change lengths, so unit length is restored here.
    for (Vec3& n : normals) n = normalize(direction(n));
}

void addGrid(MeshPart& part, const GridShape& grid, const std::function<Vec3(int, int)>& point,
             const std::function<TexCoord(int, int)>& texCoord, const std::function<bool(int, int)>& keep,
             bool flip) {
    int storedColumns = grid.wrap ? grid.columns : grid.columns + 1;
    // -1 marks a point not made yet. Vertices are made on first use, so cells that keep refuses
    // leave no unused ones.
    std::vector<int> index(size_t((grid.rows + 1) * storedColumns), -1);
    auto vertexAt = [&](int r, int c) {
        if (grid.wrap) c %= grid.columns;
        if ((r == 0 && grid.collapseFirst) || (r == grid.rows && grid.collapseLast)) c = 0;
        int& slot = index[size_t(r * storedColumns + c)];
        if (slot < 0) slot = part.addVertex(point(r, c));
        return slot;
    };
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c) {
            if (keep && !keep(r, c)) continue;
            int a = vertexAt(r, c), b = vertexAt(r + 1, c), d = vertexAt(r + 1, c + 1), e = vertexAt(r, c + 1);
            // These take the unwrapped column: with 8 wrapped columns the last cell reuses the
            // vertices of column 0 but gets the texture coordinates of column 8.
            TexCoord ta = texCoord(r, c), tb = texCoord(r + 1, c), td = texCoord(r + 1, c + 1),
                     te = texCoord(r, c + 1);
            if (flip) {
                part.addTriangle(a, d, b, ta, td, tb);
                part.addTriangle(a, e, d, ta, te, td);
            } else {
                part.addTriangle(a, b, d, ta, tb, td);
                part.addTriangle(a, d, e, ta, td, te);
            }
        }
    }
}
