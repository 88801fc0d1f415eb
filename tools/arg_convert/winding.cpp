// Winding and normals. The viewer lights a face by its corner normals only,
// so a part whose normals point into it shows black. A closed part (every
// edge shared by two faces wound against each other) with a negative signed
// volume is wound inside out: its faces are reversed. A closed part whose
// own normals then mostly point against its faces has them flipped. A part
// closed but for a few holes, without normals of its own, is judged by its
// volume once its holes are closed by fans to its centre. Where an open
// surface's own normals mostly disagree with its winding, they are flipped
// when the closed parts' normals were wrong too (one exporter, one
// mistake); otherwise its outside decides which of the two is right: for a
// body (an open head, its holes closed by fans) the side its volume lies
// behind; for a sheet, once placed, the side the camera sees. Winding and
// normals then both face it. Meshes without normals of their own get
// smooth ones from the winding. Once placed, an open surface without
// normals of its own (a mask) is turned to the side the camera sees, as
// that is the side it is lit on.
#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/topology.h"
#include "tools/arg_convert/union_find.h"

namespace {

struct Triangle {
    size_t mesh;
    size_t first;  // its first index in the mesh's indices
    uint32_t position[3];
};

struct PartState {
    int64_t faces = 0;
    bool closed = true;
    double volume = 0;
    double area = 0;
    double centre[3] = {0, 0, 0};  // area-weighted, then divided by the area
    double centredVolume = 0;      // about the centre: a part with holes closed by fans to it
    double extent = 0;
    const float* origin = nullptr;  // volumes are summed about a point of the part
    int64_t cornersWith = 0, cornersAgainst = 0;
    bool ownNormals = false;  // some face of it has the source's normals
    double seenFront = 0, seenBack = 0;  // its area as seen from +z, by the side seen
};

// The faces as triangles of distinct positions, and the parts (faces joined
// through shared positions) they make.
struct Surface {
    std::vector<const float*> positions;
    std::vector<std::vector<uint32_t>> vertexPosition;  // per mesh, per vertex
    std::vector<Triangle> triangles;
    std::vector<PartState> parts;
    std::vector<size_t> partOfPosition;
};

void faceNormal(const float* a, const float* b, const float* c, double out[3]) {
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

Surface surfaceOf(const SourceModel& source) {
    Surface surface;
    size_t vertices = 0;
    for (const SourceMesh& mesh : source.meshes) vertices += mesh.vertices.size();
    DistinctPositions distinct(vertices);
    surface.vertexPosition.resize(source.meshes.size());
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const SourceMesh& mesh = source.meshes[m];
        surface.vertexPosition[m].resize(mesh.vertices.size());
        for (size_t v = 0; v < mesh.vertices.size(); ++v)
            surface.vertexPosition[m][v] = distinct.add(mesh.vertices[v].position);
    }
    surface.positions = distinct.positions();
    surface.triangles.reserve(size_t(source.triangles()));
    DisjointSets joined(surface.positions.size());
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const SourceMesh& mesh = source.meshes[m];
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            Triangle triangle{m, t, {}};
            for (int k = 0; k < 3; ++k)
                triangle.position[k] = surface.vertexPosition[m][mesh.indices[t + size_t(k)]];
            joined.join(triangle.position[0], triangle.position[1]);
            joined.join(triangle.position[0], triangle.position[2]);
            surface.triangles.push_back(triangle);
        }
    }
    // Parts numbered in the order of their first positions.
    const size_t none = surface.positions.size();
    std::vector<size_t> partOfRoot(surface.positions.size(), none);
    surface.partOfPosition.assign(surface.positions.size(), 0);
    for (size_t p = 0; p < surface.positions.size(); ++p) {
        size_t& part = partOfRoot[joined.root(p)];
        if (part == none) {
            part = surface.parts.size();
            surface.parts.emplace_back();
            surface.parts.back().origin = surface.positions[p];
        }
        surface.partOfPosition[p] = part;
    }
    return surface;
}

uint64_t edgeKey(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; }

// The directed edges of the faces that are not collapsed, each by its two
// positions, lower first, sorted: one array for the edges that run from
// the lower to the higher, one for the rest. An edge and its reverse then
// meet in one walk along both.
struct EdgeTable {
    std::vector<uint64_t> upward, downward;
    void add(uint32_t a, uint32_t b) { a < b ? upward.push_back(edgeKey(a, b)) : downward.push_back(edgeKey(b, a)); }
};

// Each part's faces, signed volume and extent, and how many of its corners'
// own normals point with and against its faces; its edges.
void measureParts(const SourceModel& source, Surface& surface, EdgeTable& edges) {
    // About half of the edges run either way on a closed surface.
    edges.upward.reserve(3 * surface.triangles.size() / 2 + 16);
    edges.downward.reserve(3 * surface.triangles.size() / 2 + 16);
    for (const Triangle& triangle : surface.triangles) {
        PartState& part = surface.parts[surface.partOfPosition[triangle.position[0]]];
        ++part.faces;
        const uint32_t* p = triangle.position;
        if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) continue;
        for (int k = 0; k < 3; ++k) edges.add(p[k], p[(k + 1) % 3]);
        const float* o = part.origin;
        const float* a = surface.positions[p[0]];
        const float* b = surface.positions[p[1]];
        const float* c = surface.positions[p[2]];
        const double ra[3] = {double(a[0]) - o[0], double(a[1]) - o[1], double(a[2]) - o[2]};
        const double rb[3] = {double(b[0]) - o[0], double(b[1]) - o[1], double(b[2]) - o[2]};
        const double rc[3] = {double(c[0]) - o[0], double(c[1]) - o[1], double(c[2]) - o[2]};
        part.volume += ra[0] * (rb[1] * rc[2] - rb[2] * rc[1]) - ra[1] * (rb[0] * rc[2] - rb[2] * rc[0]) +
                       ra[2] * (rb[0] * rc[1] - rb[1] * rc[0]);
        for (const double* r : {ra, rb, rc})
            for (int axis = 0; axis < 3; ++axis) part.extent = std::max(part.extent, std::fabs(r[axis]));

        double n[3];
        faceNormal(a, b, c, n);
        const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        part.area += area;
        for (int k = 0; k < 3; ++k) part.centre[k] += area * (double(a[k]) + b[k] + c[k]) / 3;
        (n[2] > 0 ? part.seenFront : part.seenBack) += std::fabs(n[2]) / 2;
        const SourceMesh& mesh = source.meshes[triangle.mesh];
        if (!mesh.storedNormals) continue;  // made from the winding: they agree
        part.ownNormals = true;
        for (int k = 0; k < 3; ++k) {
            const float* corner = mesh.vertices[mesh.indices[triangle.first + size_t(k)]].normal;
            const double along = n[0] * corner[0] + n[1] * corner[1] + n[2] * corner[2];
            if (along > 0) ++part.cornersWith;
            if (along < 0) ++part.cornersAgainst;
        }
    }
    // The two arrays are sorted apart, each on a core of its own where a
    // second thread can be had.
    auto sortUpward = [&edges] { sortKeys(edges.upward); };
    std::thread up;
    try {
        up = std::thread(sortUpward);
    } catch (const std::system_error&) {
        sortUpward();
    }
    sortKeys(edges.downward);
    if (up.joinable()) up.join();
}

// Closed: each directed edge once, and its reverse once. Faces that
// collapsed to a line or a point take no part in it.
void markOpenParts(Surface& surface, const EdgeTable& edges) {
    const std::vector<uint64_t>& up = edges.upward;
    const std::vector<uint64_t>& down = edges.downward;
    size_t u = 0, d = 0;
    while (u < up.size() || d < down.size()) {
        const uint64_t key = d == down.size() || (u < up.size() && up[u] < down[d]) ? up[u] : down[d];
        size_t ups = 0, downs = 0;
        for (; u < up.size() && up[u] == key; ++u) ++ups;
        for (; d < down.size() && down[d] == key; ++d) ++downs;
        if (ups != 1 || downs != 1) surface.parts[surface.partOfPosition[uint32_t(key >> 32)]].closed = false;
    }
}

// Each open part's signed volume about its centre, its holes closed by fans
// to that centre.
void measureCentredVolumes(Surface& surface) {
    for (PartState& part : surface.parts)
        if (part.area > 0)
            for (double& c : part.centre) c /= part.area;
    for (const Triangle& triangle : surface.triangles) {
        PartState& part = surface.parts[surface.partOfPosition[triangle.position[0]]];
        if (part.closed) continue;
        double r[3][3];
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) r[k][c] = double(surface.positions[triangle.position[k]][c]) - part.centre[c];
        part.centredVolume += r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                              r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                              r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    }
}

// Open but a body: its holes closed by fans leave a clear volume beside its
// surface (a terrain or a sheet has next to none), whose sign tells its
// inside.
bool openBody(const PartState& part) {
    if (part.closed || !(part.area > 0)) return false;
    return std::fabs(part.centredVolume) / 6 > 0.05 * part.area * part.extent;
}

// A body closed but for a few holes with no normals of its own to go by.
bool nearlyClosed(const PartState& part) { return part.cornersWith + part.cornersAgainst == 0 && openBody(part); }

// Open, with its own normals mostly against its winding.
bool openAgainstNormals(const PartState& part) {
    return part.faces > 0 && !part.closed && part.cornersAgainst > part.cornersWith;
}

// The faces and parts of one kind of repair, for its warning.
struct Repaired {
    int parts = 0;
    int64_t faces = 0;
    void add(const PartState& part) {
        ++parts;
        faces += part.faces;
    }
};

// What each part needs: its faces reversed, its normals flipped.
struct Repairs {
    std::vector<char> reverse, flip;
    Repaired turned, turnedAlone, turnedNearly, flipped, flippedOpen, flippedBody, turnedBody;
};

Repairs decideRepairs(const Surface& surface) {
    const std::vector<PartState>& parts = surface.parts;
    Repairs out;
    out.reverse.assign(parts.size(), 0);
    out.flip.assign(parts.size(), 0);
    // A closed part of next to no volume (a sheet wound both ways) has no
    // inside to go by.
    for (size_t i = 0; i < parts.size(); ++i) {
        const PartState& part = parts[i];
        if (part.faces == 0) continue;
        if (nearlyClosed(part)) {
            out.reverse[i] = part.centredVolume < 0;
            if (out.reverse[i]) out.turnedNearly.add(part);
            continue;
        }
        if (!part.closed) continue;
        const double extent = 2 * part.extent;
        out.reverse[i] = part.volume < 0 && -part.volume > 1e-6 * extent * extent * extent;
        // Once reversed, the normals that agreed with the old winding disagree.
        out.flip[i] = out.reverse[i] ? part.cornersWith > part.cornersAgainst : part.cornersAgainst > part.cornersWith;
        if (out.reverse[i] && (out.flip[i] || part.cornersWith + part.cornersAgainst == 0)) out.turned.add(part);
        else if (out.reverse[i]) out.turnedAlone.add(part);
        else if (out.flip[i]) out.flipped.add(part);
    }
    int closedWithNormals = 0;
    for (const PartState& part : parts)
        if (part.closed && part.cornersWith + part.cornersAgainst > 0) ++closedWithNormals;
    const bool normalsWrong =
        closedWithNormals > 0 && 2 * (out.flipped.parts + out.turned.parts) > closedWithNormals;
    // An open sheet is left for faceTheCamera, once placed.
    for (size_t i = 0; i < parts.size(); ++i) {
        const PartState& part = parts[i];
        if (!openAgainstNormals(part)) continue;
        if (normalsWrong) {
            out.flip[i] = 1;
            out.flippedOpen.add(part);
        } else if (openBody(part)) {
            const bool woundOut = part.centredVolume > 0;
            (woundOut ? out.flip : out.reverse)[i] = 1;
            (woundOut ? out.flippedBody : out.turnedBody).add(part);
        }
    }
    return out;
}

// "the mesh is", "2 of its 5 parts (40 faces) are": the start of a warning.
std::string whichParts(const Repaired& repaired, size_t allParts) {
    if (allParts == 1) return "the mesh is";
    return std::to_string(repaired.parts) + " of its " + std::to_string(allParts) + " parts (" +
           std::to_string(repaired.faces) + " faces) " + (repaired.parts == 1 ? "is" : "are");
}

void warnRepairs(const Repairs& repairs, size_t allParts, bool keepNormals, ConvertResult& result) {
    auto warn = [&](const Repaired& repaired, const std::string& what, const std::string& repair) {
        if (repaired.parts > 0)
            result.warnings.push_back(whichParts(repaired, allParts) + what +
                                      (keepNormals ? "; kept as they are (--keep-normals)" : ": " + repair));
    };
    warn(repairs.turned, " closed and wound inside out", "faces reversed, normals turned outward");
    warn(repairs.turnedAlone, " closed and wound inside out, with normals pointing outward", "faces reversed");
    warn(repairs.turnedNearly, " closed but for a few holes and wound inside out", "faces reversed");
    warn(repairs.flipped, " closed, with normals pointing inward", "normals flipped");
    warn(repairs.flippedOpen, " open, with normals against the winding as on the closed parts", "normals flipped");
    warn(repairs.flippedBody, " open, with normals pointing inward", "normals turned outward");
    warn(repairs.turnedBody, " open and wound inside out, with normals pointing outward", "faces reversed");
}

void applyRepairs(SourceModel& source, Surface& surface, const Repairs& repairs) {
    for (Triangle& triangle : surface.triangles)
        if (repairs.reverse[surface.partOfPosition[triangle.position[0]]]) {
            std::vector<uint32_t>& indices = source.meshes[triangle.mesh].indices;
            std::swap(indices[triangle.first + 1], indices[triangle.first + 2]);
            std::swap(triangle.position[1], triangle.position[2]);
        }
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        SourceMesh& mesh = source.meshes[m];
        if (!mesh.storedNormals) continue;
        for (size_t v = 0; v < mesh.vertices.size(); ++v)
            if (repairs.flip[surface.partOfPosition[surface.vertexPosition[m][v]]])
                for (float& c : mesh.vertices[v].normal) c = -c;
    }
}

// Smooth normals where the source has none: at each position the mean of
// the faces about it, weighted by their areas, across materials, so that
// they meet without a crease.
void smoothNormals(SourceModel& source, const Surface& surface) {
    std::vector<std::array<double, 3>> sums(surface.positions.size(), {0, 0, 0});
    for (const Triangle& triangle : surface.triangles) {
        if (source.meshes[triangle.mesh].storedNormals) continue;
        double n[3];
        faceNormal(surface.positions[triangle.position[0]], surface.positions[triangle.position[1]],
                   surface.positions[triangle.position[2]], n);
        for (uint32_t p : triangle.position)
            for (int c = 0; c < 3; ++c) sums[p][size_t(c)] += n[c];
    }
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        SourceMesh& mesh = source.meshes[m];
        if (mesh.storedNormals) continue;
        for (size_t v = 0; v < mesh.vertices.size(); ++v) {
            const std::array<double, 3>& sum = sums[surface.vertexPosition[m][v]];
            const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
            if (!(length > 0) || !std::isfinite(length)) continue;  // keeps its face's own
            for (int c = 0; c < 3; ++c) mesh.vertices[v].normal[c] = float(sum[size_t(c)] / length);
        }
    }
}

// Whether some corner's own normal points against its face: without one,
// no part has its normals against its winding.
bool someNormalAgainstItsFace(const SourceModel& source) {
    for (const SourceMesh& mesh : source.meshes) {
        if (!mesh.storedNormals) continue;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            double n[3];
            faceNormal(mesh.vertices[mesh.indices[t]].position, mesh.vertices[mesh.indices[t + 1]].position,
                       mesh.vertices[mesh.indices[t + 2]].position, n);
            for (int k = 0; k < 3; ++k) {
                const float* corner = mesh.vertices[mesh.indices[t + size_t(k)]].normal;
                if (n[0] * corner[0] + n[1] * corner[1] + n[2] * corner[2] < 0) return true;
            }
        }
    }
    return false;
}

}  // namespace

bool repairWinding(SourceModel& source, const ConvertOptions& options, ConvertResult& result) {
    Surface surface = surfaceOf(source);
    EdgeTable edges;
    measureParts(source, surface, edges);
    markOpenParts(surface, edges);
    measureCentredVolumes(surface);
    const Repairs repairs = decideRepairs(surface);
    warnRepairs(repairs, surface.parts.size(), options.keepNormals, result);
    if (!options.keepNormals) applyRepairs(source, surface, repairs);
    smoothNormals(source, surface);
    return true;
}

void faceTheCamera(SourceModel& source, const ConvertOptions& options, ConvertResult& result) {
    bool anyMade = false;
    for (const SourceMesh& mesh : source.meshes) anyMade = anyMade || !mesh.storedNormals;
    if (!anyMade && !someNormalAgainstItsFace(source)) return;
    Surface surface = surfaceOf(source);
    EdgeTable edges;
    measureParts(source, surface, edges);
    markOpenParts(surface, edges);
    measureCentredVolumes(surface);
    // The sheets whose own normals repairWinding left against their winding:
    // its decisions come out the same on the placed model, a turn and a
    // scale of the source.
    const Repairs decided = decideRepairs(surface);
    Repairs repairs;
    repairs.reverse.assign(surface.parts.size(), 0);
    repairs.flip.assign(surface.parts.size(), 0);
    Repaired turned, sheetsTurned, sheetsFlipped;
    for (size_t i = 0; i < surface.parts.size(); ++i) {
        const PartState& part = surface.parts[i];
        const bool facesAway = part.seenBack > part.seenFront;
        if (openAgainstNormals(part) && !decided.flip[i] && !decided.reverse[i]) {
            // The side the camera sees is its outside: the winding's, or its normals'.
            (facesAway ? repairs.reverse : repairs.flip)[i] = 1;
            (facesAway ? sheetsTurned : sheetsFlipped).add(part);
            continue;
        }
        if (part.faces == 0 || part.closed || part.ownNormals || nearlyClosed(part)) continue;
        repairs.reverse[i] = facesAway;
        if (repairs.reverse[i]) turned.add(part);
    }
    const size_t allParts = surface.parts.size();
    const bool keep = options.keepNormals;
    if (turned.parts > 0)
        result.warnings.push_back(whichParts(turned, allParts) + " open and faces away from the camera" +
                                  (keep ? "; kept as it is (--keep-normals)"
                                        : ": faces reversed, normals turned towards it"));
    if (sheetsFlipped.parts > 0)
        result.warnings.push_back(whichParts(sheetsFlipped, allParts) +
                                  " open, with normals pointing away from the camera" +
                                  (keep ? "; kept as they are (--keep-normals)" : ": normals turned towards it"));
    if (sheetsTurned.parts > 0)
        result.warnings.push_back(whichParts(sheetsTurned, allParts) +
                                  " open and wound away from the camera, with normals towards it" +
                                  (keep ? "; kept as they are (--keep-normals)" : ": faces reversed"));
    if (keep || turned.parts + sheetsFlipped.parts + sheetsTurned.parts == 0) return;
    applyRepairs(source, surface, repairs);
    // Normals made from the winding turn with it.
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        SourceMesh& mesh = source.meshes[m];
        if (mesh.storedNormals) continue;
        for (size_t v = 0; v < mesh.vertices.size(); ++v)
            if (repairs.reverse[surface.partOfPosition[surface.vertexPosition[m][v]]])
                for (float& c : mesh.vertices[v].normal) c = -c;
    }
}
