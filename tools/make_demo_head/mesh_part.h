// Triangle meshes of the demo head's parts before they become model tables:
// positions shared by index, texture coordinates per corner, smooth normals
// per vertex (the model stores them per corner).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/vec3.h"

struct TexCoord {
    double s = 0, t = 0;
};

struct Triangle {
    int vertex[3];
    TexCoord texCoord[3];
};

struct MeshPart {
    std::string name;
    int material = 0;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;  // one per position, unit length
    std::vector<Triangle> triangles;

    int addVertex(Vec3 p) {
        positions.push_back(p);
        return int(positions.size()) - 1;
    }
    // Skips a triangle two of whose corners are one vertex.
    void addTriangle(int a, int b, int c, TexCoord ta, TexCoord tb, TexCoord tc);
    // Area-weighted averages of the faces around each vertex.
    void computeNormals();
    void transform(const std::function<Vec3(Vec3)>& point, const std::function<Vec3(Vec3)>& direction);
};

// A grid of rows x columns of points, rows running from the first to the last.
// `wrap` joins the last column to the first (the texture runs on to s = 1);
// `collapseFirst`/`collapseLast` make the first/last row one shared vertex.
struct GridShape {
    int rows = 0;
    int columns = 0;
    bool wrap = false;
    bool collapseFirst = false;
    bool collapseLast = false;
};

// Adds the grid's triangles, wound counter-clockwise seen from outside when
// rows advance along `down` and columns along `across` of the outside.
// `point(r, c)` gives positions, `texCoord(r, c)` the corner's texture
// coordinates, `keep(r, c)` whether the cell from (r, c) to (r+1, c+1) is made.
void addGrid(MeshPart& part, const GridShape& grid, const std::function<Vec3(int, int)>& point,
             const std::function<TexCoord(int, int)>& texCoord,
             const std::function<bool(int, int)>& keep = nullptr, bool flip = false);
