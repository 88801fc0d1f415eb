// Finding the eyes: the two parts that --eyes names, or of the parts whose
// material, mesh or node names say eye, the pair most like a head's eyes.
// A part that holds both eyes is split by its connected pieces, or by side
// when it is one piece. Each eye ends with a material of its own, which its
// slot draws and the viewer turns.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "tools/arg_convert/names.h"
#include "tools/arg_convert/materials.h"
#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/topology.h"
#include "tools/arg_convert/union_find.h"
#include "tools/common/printable.h"

namespace {

// The words of a name: split at anything but letters and digits, between a
// small and a capital letter and between letters and digits; in lower case.
std::vector<std::string> wordsOf(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c)) {
            flush();
            continue;
        }
        if (!word.empty()) {
            const auto previous = static_cast<unsigned char>(name[i - 1]);
            const bool camel = std::islower(previous) && std::isupper(c);
            if (camel || bool(std::isdigit(previous)) != bool(std::isdigit(c))) flush();
        }
        word += char(std::tolower(c));
    }
    flush();
    return words;
}

bool contains(const std::string& word, const char* part) { return word.find(part) != std::string::npos; }

constexpr const char* kEyeWords[] = {"eye", "iris", "pupil", "cornea", "sclera"};
// Parts around the eye that must not turn with it: within a word, and as
// whole words (so that "brown" is no brow).
constexpr const char* kNearEyeParts[] = {"eyebrow", "lash", "eyelid", "socket", "shadow", "liner"};
constexpr const char* kNearEyeWords[] = {"brow", "brows", "lid", "lids"};
// What lies over or around an eye and is never one: occlusion layers,
// shells, tear lines, glasses and their rims and lenses.
constexpr const char* kOverEyeParts[] = {"occlu", "glass", "wear", "tearline", "spectacle", "goggle", "shell"};
constexpr const char* kOverEyeWords[] = {"tear", "tears", "rim", "rims", "frame", "frames", "lens", "lenses"};

bool namesAnEye(const std::string& name) {
    bool eye = false;
    for (const std::string& word : wordsOf(name)) {
        for (const char* near : kNearEyeParts)
            if (contains(word, near)) return false;
        for (const char* over : kOverEyeParts)
            if (contains(word, over)) return false;
        for (const char* near : kNearEyeWords)
            if (word == near) return false;
        for (const char* over : kOverEyeWords)
            if (word == over) return false;
        for (const char* part : kEyeWords)
            if (contains(word, part)) eye = true;
    }
    return eye;
}

// -1 when the name marks a left side, 1 a right side, 0 neither or both.
int sideMarked(const std::string& name) {
    bool left = false, right = false;
    for (const std::string& word : wordsOf(name)) {
        left = left || word == "l" || word == "lt" || contains(word, "left");
        right = right || word == "r" || word == "rt" || contains(word, "right");
    }
    return left == right ? 0 : left ? -1 : 1;
}

// A name at one level (materials, meshes, nodes) and the meshes it covers.
struct Named {
    std::string name;
    std::vector<size_t> meshes;
};

enum Level { kMaterials, kMeshes, kNodes };
const char* const kLevelNames[] = {"material", "mesh", "node"};

std::vector<Named> namesAt(const SourceModel& source, Level level) {
    std::vector<Named> out;
    auto add = [&](const std::string& name, size_t mesh) {
        if (name.empty()) return;
        for (Named& named : out)
            if (named.name == name) {
                if (named.meshes.empty() || named.meshes.back() != mesh) named.meshes.push_back(mesh);
                return;
            }
        out.push_back({name, {mesh}});
    };
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const SourceMesh& mesh = source.meshes[m];
        if (level == kMaterials) add(source.materials[size_t(mesh.material)].name, m);
        if (level == kMeshes) add(mesh.name, m);
        if (level == kNodes)
            for (const std::string& node : mesh.nodes) add(node, m);
    }
    return out;
}

// The part that --eyes names: a material first, then a mesh, then a node;
// the exact name first, then in another letter case.
const Named* lookUp(const std::vector<Named> (&levels)[3], const std::string& name, Level& level) {
    for (int l = 0; l < 3; ++l)
        for (bool exact : {true, false})
            for (const Named& named : levels[l])
                if (exact ? named.name == name : sameIgnoringCase(named.name, name)) {
                    level = Level(l);
                    return &named;
                }
    return nullptr;
}

std::string nameList(const std::vector<Named>& names) {
    std::string out;
    for (const Named& named : names) out += (out.empty() ? "" : ", ") + inQuotes(named.name);
    return out;
}

// A triangle: its mesh and the offset of its first index.
using Triangle = MeshFace;

std::vector<Triangle> trianglesOf(const SourceModel& source, const std::vector<size_t>& meshes) {
    std::vector<Triangle> out;
    for (size_t m : meshes)
        for (size_t t = 0; t + 2 < source.meshes[m].indices.size(); t += 3) out.push_back({m, t});
    return out;
}

Vec3 positionOf(const SourceModel& source, size_t mesh, uint32_t index) {
    const float* p = source.meshes[mesh].vertices[index].position;
    return {p[0], p[1], p[2]};
}

Vec3 centreOf(const SourceModel& source, const Triangle& t) {
    const std::vector<uint32_t>& indices = source.meshes[t.mesh].indices;
    return (positionOf(source, t.mesh, indices[t.first]) + positionOf(source, t.mesh, indices[t.first + 1]) +
            positionOf(source, t.mesh, indices[t.first + 2])) *
           (1.0 / 3);
}

// A connected piece of triangles: which of them (numbers into the list
// it was found in), and its distinct corners in the order met.
struct Piece {
    std::vector<size_t> triangles;
    std::vector<Vec3> corners;
};

// Triangles joined by shared positions, in pieces.
std::vector<Piece> connectedPieces(const SourceModel& source, const std::vector<Triangle>& triangles) {
    FacePieces found = facePieces(source, triangles);
    std::vector<Piece> pieces(found.faces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].triangles.swap(found.faces[i]);
        pieces[i].corners.reserve(found.corners[i].size());
        for (const float* p : found.corners[i]) pieces[i].corners.push_back({p[0], p[1], p[2]});
    }
    return pieces;
}

// Splits the triangles into two groups about two centres (two-means over
// the pieces' centres, weighted by their triangles); false when one group
// stays empty.
bool splitInTwo(const SourceModel& source, const std::vector<Triangle>& triangles, std::vector<Triangle> (&out)[kEyeCount],
                std::string& how) {
    std::vector<std::vector<size_t>> pieces;
    for (Piece& piece : connectedPieces(source, triangles)) pieces.push_back(std::move(piece.triangles));
    how = "by its connected pieces";
    if (pieces.size() < size_t(kEyeCount)) {
        how = "by side";
        pieces.clear();
        for (size_t i = 0; i < triangles.size(); ++i) pieces.push_back({i});
    }
    std::vector<Vec3> centres;
    Vec3 all;
    for (const std::vector<size_t>& piece : pieces) {
        Vec3 sum;
        for (size_t i : piece) sum = sum + centreOf(source, triangles[i]);
        centres.push_back(sum * (1.0 / double(piece.size())));
        all = all + sum;
    }
    all = all * (1.0 / double(triangles.size()));
    auto farthestFrom = [&](Vec3 from) {
        size_t best = 0;
        for (size_t i = 1; i < centres.size(); ++i)
            if (length(centres[i] - from) > length(centres[best] - from)) best = i;
        return best;
    };
    Vec3 means[kEyeCount];
    means[0] = centres[farthestFrom(all)];
    means[1] = centres[farthestFrom(means[0])];
    std::vector<int> group(pieces.size(), 0);
    for (int round = 0; round < 32; ++round) {
        Vec3 sums[kEyeCount];
        double weights[kEyeCount] = {0, 0};
        bool changed = false;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const int g = length(centres[i] - means[1]) < length(centres[i] - means[0]) ? 1 : 0;
            changed = changed || g != group[i];
            group[i] = g;
            sums[g] = sums[g] + centres[i] * double(pieces[i].size());
            weights[g] += double(pieces[i].size());
        }
        if (weights[0] == 0 || weights[1] == 0) return false;
        for (int g = 0; g < kEyeCount; ++g) means[g] = sums[g] * (1.0 / weights[g]);
        if (!changed && round > 0) break;
    }
    for (int g = 0; g < kEyeCount; ++g) out[g].clear();
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t t : pieces[i]) out[group[i]].push_back(triangles[t]);
    return !out[0].empty() && !out[1].empty();
}

// Solves the 4 by 4 system a x = b by elimination with partial pivoting;
// false when it is singular.
bool solve4(double (&a)[4][4], double (&b)[4], double (&x)[4]) {
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        if (!(std::fabs(a[pivot][col]) > 1e-12)) return false;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (int row = col + 1; row < 4; ++row) {
            const double f = a[row][col] / a[col][col];
            for (int k = col; k < 4; ++k) a[row][k] -= f * a[col][k];
            b[row] -= f * b[col];
        }
    }
    for (int row = 3; row >= 0; --row) {
        double sum = b[row];
        for (int k = row + 1; k < 4; ++k) sum -= a[row][k] * x[k];
        x[row] = sum / a[row][row];
    }
    return true;
}

// One eye's triangles, and what they were found as.
struct EyeTriangles {
    std::vector<Triangle> triangles;
    std::string found;
    std::vector<Triangle> shell;  // an opaque shell around the eyeball, left out
};

// A material at least this opaque is drawn as opaque.
constexpr float kOpaqueAlpha = 0.99f;

// What becomes of each triangle, per mesh: -1 stays, -2 is left out, k joins eye k.
using Fates = std::vector<std::vector<int>>;

// Each eye's triangles marked in `fate`, a transparent layer over an opaque
// eye left out; returns the material most of the eye's kept faces have.
int markEye(const SourceModel& source, const EyeTriangles& eye, int k, Fates& fate, ConvertResult& result) {
    std::unordered_map<int, int64_t> count;
    bool opaque = false;
    for (const Triangle& t : eye.triangles) {
        const int material = source.meshes[t.mesh].material;
        ++count[material];
        opaque = opaque || source.materials[size_t(material)].diffuse[3] >= kOpaqueAlpha;
    }
    for (const Triangle& t : eye.shell) fate[t.mesh][t.first / 3] = -2;
    if (!eye.shell.empty())
        result.summary.push_back("eyes: " + std::to_string(eye.shell.size()) + " faces of an opaque shell around eye " +
                                 eye.found + " left out: it would hide the eyeball");
    int chief = -1;
    int64_t dropped = 0;
    for (const Triangle& t : eye.triangles) {
        const int material = source.meshes[t.mesh].material;
        if (opaque && source.materials[size_t(material)].diffuse[3] < kOpaqueAlpha) {
            fate[t.mesh][t.first / 3] = -2;
            ++dropped;
            continue;
        }
        fate[t.mesh][t.first / 3] = k;
        if (chief < 0 || count[material] > count[chief]) chief = material;
    }
    if (dropped > 0)
        result.summary.push_back("eyes: " + std::to_string(dropped) + " faces of a transparent layer over eye " +
                                 eye.found + " left out: the viewer draws the eyes opaque");
    return chief;
}

// Each eye's material: its chief one where that is the eye's alone, else a
// copy of it (a material that both eyes use, or that other faces use too).
// The copies are named by their slots once the eyes are in slot order.
void giveEyesMaterials(SourceModel& source, const Fates& fate, const int (&chief)[kEyeCount],
                       const EyeAtlas (&atlas)[kEyeCount], EyeParts& parts) {
    for (int k = 0; k < kEyeCount; ++k) {
        int64_t own = 0;
        for (size_t m = 0; m < source.meshes.size(); ++m)
            if (source.meshes[m].material == chief[k])
                for (int f : fate[m]) own += f == k ? 1 : 0;
        EyePart& part = parts.eye[k];
        if (atlas[k].layers.empty() && own == source.materials[size_t(chief[k])].faces && chief[1 - k] != chief[k]) {
            part.material = chief[k];
            continue;
        }
        part.material = int(source.materials.size());
        part.copyOf = source.materials[size_t(chief[k])].name;
        const SourceMaterial copy = source.materials[size_t(chief[k])];
        source.materials.push_back(copy);
    }
}

// The layers of eye k that draw differently (their texture or colour), most
// faces first; none when they all draw alike.
EyeAtlas layersOf(const SourceModel& source, const Fates& fate, int k) {
    std::unordered_map<int, int64_t> count;
    for (size_t m = 0; m < source.meshes.size(); ++m)
        for (int f : fate[m])
            if (f == k) ++count[source.meshes[m].material];
    EyeAtlas atlas;
    for (const auto& entry : count) atlas.layers.push_back(entry.first);
    std::sort(atlas.layers.begin(), atlas.layers.end(), [&](int a, int b) {
        return count[a] != count[b] ? count[a] > count[b] : a < b;
    });
    auto alike = [&](int a, int b) {
        const SourceMaterial &x = source.materials[size_t(a)], &y = source.materials[size_t(b)];
        return x.texture == y.texture && x.useTexture == y.useTexture && std::equal(x.diffuse, x.diffuse + 3, y.diffuse);
    };
    if (std::all_of(atlas.layers.begin(), atlas.layers.end(), [&](int m) { return alike(m, atlas.layers[0]); }))
        atlas.layers.clear();
    while (atlas.grid * atlas.grid < int(atlas.layers.size())) ++atlas.grid;
    return atlas;
}

// The eyes' triangles into meshes of their own, with only the vertices they use.
void splitMeshes(SourceModel& source, const Fates& fate, const EyeAtlas (&atlas)[kEyeCount], const EyeParts& parts) {
    std::vector<SourceMesh> meshes;
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        SourceMesh& mesh = source.meshes[m];
        if (std::all_of(fate[m].begin(), fate[m].end(), [](int f) { return f == -1; })) {
            meshes.push_back(std::move(mesh));
            continue;
        }
        for (int k = -1; k < kEyeCount; ++k) {
            SourceMesh part;
            part.material = k < 0 ? mesh.material : parts.eye[k].material;
            const bool inAtlas = k >= 0 && !atlas[k].layers.empty();
            part.hasUvs = mesh.hasUvs || inAtlas;
            part.name = mesh.name;
            part.nodes = mesh.nodes;
            std::vector<uint32_t> remap(mesh.vertices.size(), UINT32_MAX);
            for (size_t t = 0; t < fate[m].size(); ++t) {
                if (fate[m][t] != k) continue;
                for (size_t c = 0; c < 3; ++c) {
                    uint32_t& to = remap[mesh.indices[3 * t + c]];
                    if (to == UINT32_MAX) {
                        to = uint32_t(part.vertices.size());
                        part.vertices.push_back(mesh.vertices[mesh.indices[3 * t + c]]);
                        if (!mesh.colors.empty()) part.colors.push_back(mesh.colors[mesh.indices[3 * t + c]]);
                        if (inAtlas) intoAtlasCell(atlas[k], mesh.material, part.vertices.back().uv);
                    }
                    part.indices.push_back(to);
                }
            }
            if (!part.indices.empty()) meshes.push_back(std::move(part));
        }
    }
    source.meshes.swap(meshes);
}

// Takes each eye's triangles into a material of its own: its main material
// when nothing else uses that, else a copy of it. Transparent layers (a
// cornea over the iris) are left out when the eye has opaque ones: the
// viewer draws the eyes opaque, and such a layer would hide the iris.
void gatherEyes(SourceModel& source, const EyeTriangles (&eyes)[kEyeCount], EyeParts& parts, ConvertResult& result) {
    Fates fate(source.meshes.size());
    for (size_t m = 0; m < source.meshes.size(); ++m) fate[m].assign(source.meshes[m].indices.size() / 3, -1);
    int chief[kEyeCount];
    EyeAtlas atlas[kEyeCount];
    for (int k = 0; k < kEyeCount; ++k) {
        chief[k] = markEye(source, eyes[k], k, fate, result);
        parts.eye[k].found = eyes[k].found;
        atlas[k] = layersOf(source, fate, k);
    }
    giveEyesMaterials(source, fate, chief, atlas, parts);
    for (int k = 0; k < kEyeCount; ++k)
        if (!atlas[k].layers.empty()) makeEyeAtlas(source, atlas[k], source.materials[size_t(parts.eye[k].material)], result);
    splitMeshes(source, fate, atlas, parts);
    source.tallyMaterials();
}

// The summary's line for eyes not found, `why`.
std::string noEyes(const std::string& why) {
    return "eyes: " + why + "; slots 0 and 1 get placeholders, and nothing turns as an eye";
}

// The meshes that the source itself names as the left and right eye (a
// humanoid's eye bones): the strongest cue, taken before any name.
bool eyesOfBones(const SourceModel& source, std::vector<Triangle> (&eyes)[kEyeCount], std::string (&found)[kEyeCount],
                 std::string& label, int (&side)[kEyeCount]) {
    std::vector<size_t> meshes[kEyeCount];
    for (size_t m = 0; m < source.meshes.size(); ++m)
        if (source.meshes[m].eyeBone != 0) meshes[source.meshes[m].eyeBone < 0 ? 0 : 1].push_back(m);
    if (meshes[0].empty() || meshes[1].empty()) return false;
    for (int k = 0; k < kEyeCount; ++k) {
        eyes[k] = trianglesOf(source, meshes[k]);
        side[k] = k == 0 ? -1 : 1;
        found[k] = std::string("the ") + (k == 0 ? "left" : "right") + " eye bone's " +
                   (meshes[k].size() == 1 ? "mesh " + inQuotes(source.meshes[meshes[k][0]].name)
                                          : std::to_string(meshes[k].size()) + " meshes");
    }
    label = found[0] + " and " + found[1];
    return true;
}

// The eye parts among the names of one level: two parts, or one part (or
// several with no sides marked) that holds both, to be split.
bool eyesAt(const SourceModel& source, Level level, std::vector<Triangle> (&eyes)[kEyeCount], std::string (&found)[kEyeCount],
            bool& shared, std::string& label, int (&side)[kEyeCount]) {
    std::vector<Named> candidates;
    for (const Named& named : namesAt(source, level))
        if (namesAnEye(named.name)) candidates.push_back(named);
    if (candidates.empty()) return false;
    const std::string kind = kLevelNames[level];
    auto join = [&](const std::vector<const Named*>& parts, std::vector<Triangle>& out, std::string& what) {
        std::vector<size_t> meshes;
        for (const Named* part : parts) {
            meshes.insert(meshes.end(), part->meshes.begin(), part->meshes.end());
            what += (what.empty() ? kind + " " : " and ") + inQuotes(part->name);
        }
        std::sort(meshes.begin(), meshes.end());
        meshes.erase(std::unique(meshes.begin(), meshes.end()), meshes.end());
        out = trianglesOf(source, meshes);
    };
    std::vector<const Named*> sides[kEyeCount], all;
    for (const Named& named : candidates) {
        all.push_back(&named);
        if (const int marked = sideMarked(named.name)) sides[marked < 0 ? 0 : 1].push_back(&named);
    }
    shared = false;
    side[0] = -1, side[1] = 1;
    if (candidates.size() == size_t(kEyeCount) && sideMarked(candidates[0].name) == sideMarked(candidates[1].name)) {
        sides[0] = {&candidates[0]};
        sides[1] = {&candidates[1]};
        side[0] = side[1] = 0;
    }
    if (!sides[0].empty() && !sides[1].empty()) {
        for (int k = 0; k < kEyeCount; ++k) join(sides[k], eyes[k], found[k]);
        label = found[0] + " and " + found[1];
        return true;
    }
    shared = true;
    side[0] = side[1] = 0;
    join(all, eyes[0], label);
    return true;
}

// The two parts that --eyes names; false, with the names the source has, on
// a name it lacks.
bool eyesNamedByOption(const SourceModel& source, const ConvertOptions& options,
                       std::vector<Triangle> (&eyes)[kEyeCount], std::string (&found)[kEyeCount], bool& shared,
                       std::string& label, ConvertResult& result) {
    const std::vector<Named> levels[3] = {namesAt(source, kMaterials), namesAt(source, kMeshes),
                                          namesAt(source, kNodes)};
    const Named* named[kEyeCount] = {};
    for (int k = 0; k < kEyeCount; ++k) {
        Level level = kMaterials;
        named[k] = lookUp(levels, options.eyes[k], level);
        if (!named[k]) {
            std::vector<int> all(source.materials.size());
            std::iota(all.begin(), all.end(), 0);
            std::string error = "--eyes: no material, mesh or node is named " + inQuotes(options.eyes[k]) +
                                "; the materials are:" + materialList(source, all);
            if (!levels[kMeshes].empty()) error += "\n  the meshes: " + nameList(levels[kMeshes]);
            if (!levels[kNodes].empty()) error += "\n  the nodes: " + nameList(levels[kNodes]);
            return failWith(result, ConvertFault::badUsage, error);
        }
        found[k] = std::string(kLevelNames[level]) + " " + inQuotes(named[k]->name);
        eyes[k] = trianglesOf(source, named[k]->meshes);
    }
    shared = named[0]->meshes == named[1]->meshes;
    label = shared ? found[0] : found[0] + " and " + found[1];
    return true;
}

// The sphere that best fits the points (least squares), or their box where
// no sphere fits them.
EyePart sphereThrough(const std::vector<Vec3>& points) {
    EyePart eye;
    if (points.empty()) return eye;
    Vec3 low = {1e300, 1e300, 1e300}, high = -low;
    for (const Vec3& v : points) {
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    const double extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    eye.centre = (low + high) * 0.5;
    eye.radius = extent / 2;
    eye.spherical = false;
    if (points.size() < 4 || !(extent > 0)) return eye;
    // |q|^2 = 2 c.q + k over the points q, moved to their box centre and
    // scaled to about 1 so that the sums stay well conditioned.
    double a[4][4] = {}, b[4] = {}, x[4] = {};
    for (const Vec3& p : points) {
        const Vec3 q = (p - eye.centre) * (1 / extent);
        const double row[4] = {2 * q.x, 2 * q.y, 2 * q.z, 1};
        const double value = dot(q, q);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) a[i][j] += row[i] * row[j];
            b[i] += row[i] * value;
        }
    }
    if (!solve4(a, b, x)) return eye;
    const Vec3 c = {x[0], x[1], x[2]};
    const double squared = x[3] + dot(c, c);
    if (!(squared > 0)) return eye;
    const Vec3 centre = eye.centre + c * extent;
    const double radius = std::sqrt(squared) * extent;
    double spread = 0;
    for (const Vec3& p : points) spread += std::pow(length(p - centre) - radius, 2);
    spread = std::sqrt(spread / double(points.size()));
    // A sphere it is when the corners lie near it and it is not much wider
    // than the part (a cap of a few degrees, or a flat disc, is no sphere).
    if (std::isfinite(radius) && radius <= 2 * extent && spread <= 0.1 * radius) {
        eye.centre = centre;
        eye.radius = radius;
        eye.spherical = true;
    }
    return eye;
}

// The distinct corners of the triangles.
std::vector<Vec3> cornersOf(const SourceModel& source, const std::vector<Triangle>& triangles,
                            const std::vector<size_t>& which) {
    DistinctPositions seen;
    std::vector<Vec3> out;
    for (size_t i : which)
        for (size_t k = 0; k < 3; ++k) {
            const SourceMesh& mesh = source.meshes[triangles[i].mesh];
            const float* p = mesh.vertices[mesh.indices[triangles[i].first + k]].position;
            bool added = false;
            seen.add(p, &added);
            if (added) out.push_back({p[0], p[1], p[2]});
        }
    return out;
}

// A triangle's area.
double areaOf(const SourceModel& source, const Triangle& t) {
    const std::vector<uint32_t>& indices = source.meshes[t.mesh].indices;
    const Vec3 a = positionOf(source, t.mesh, indices[t.first]), b = positionOf(source, t.mesh, indices[t.first + 1]),
               c = positionOf(source, t.mesh, indices[t.first + 2]);
    return length(cross(b - a, c - a)) / 2;
}

// Whether most of the triangles' area is drawn opaque.
bool mostlyOpaque(const SourceModel& source, const std::vector<Triangle>& triangles, const std::vector<size_t>& which) {
    double opaque = 0, all = 0;
    for (size_t i : which) {
        const double area = areaOf(source, triangles[i]);
        all += area;
        if (source.materials[size_t(source.meshes[triangles[i].mesh].material)].diffuse[3] >= kOpaqueAlpha) opaque += area;
    }
    return opaque * 2 >= all;
}

// Whether the triangles are mostly opaque and none has a texture: a shell
// of them would hide what lies inside.
bool plainOpaque(const SourceModel& source, const std::vector<Triangle>& triangles, const std::vector<size_t>& which) {
    return mostlyOpaque(source, triangles, which) && std::all_of(which.begin(), which.end(), [&](size_t i) {
               return source.materials[size_t(source.meshes[triangles[i].mesh].material)].texture.empty();
           });
}

// Whether `outer` is a shell around the eyeball `inner`: about the same
// centre (a cornea's bulge moves it forward a little), a little wider.
bool shellAround(const EyePart& outer, const EyePart& inner) {
    return outer.spherical && inner.spherical && length(outer.centre - inner.centre) <= 0.35 * inner.radius &&
           outer.radius >= 1.05 * inner.radius && outer.radius <= 1.3 * inner.radius;
}

// The eyeball among the pieces: the largest (by area) that is a sphere by
// itself, a layer over or under it (an iris, a cornea) being smaller. An
// opaque shell around an opaque sphere is not it: the sphere inside is.
bool eyeballOf(const SourceModel& source, const std::vector<Triangle>& triangles, const std::vector<Piece>& pieces,
               EyePart& ball) {
    std::vector<EyePart> fits;
    std::vector<char> opaque;
    for (const Piece& piece : pieces) {
        fits.push_back(sphereThrough(piece.corners));
        opaque.push_back(fits.back().spherical && mostlyOpaque(source, triangles, piece.triangles));
    }
    double ballArea = 0;
    for (size_t p = 0; p < pieces.size(); ++p) {
        const EyePart& fit = fits[p];
        bool shell = false;
        for (size_t q = 0; q < pieces.size() && opaque[p]; ++q) shell = shell || (opaque[q] && shellAround(fit, fits[q]));
        double area = 0;
        for (size_t i : pieces[p].triangles) area += areaOf(source, triangles[i]);
        if (fit.spherical && !shell && area > ballArea) {
            ball = fit;
            ballArea = area;
        }
    }
    return ballArea > 0;
}

// Every triangle of the source that is in neither eye, in mesh order.
std::vector<Triangle> trianglesBesides(const SourceModel& source, const std::vector<Triangle> (&eyes)[kEyeCount]) {
    std::vector<std::vector<char>> taken(source.meshes.size());
    for (size_t m = 0; m < source.meshes.size(); ++m) taken[m].assign(source.meshes[m].indices.size() / 3, 0);
    for (const std::vector<Triangle>& eye : eyes)
        for (const Triangle& t : eye) taken[t.mesh][t.first / 3] = 1;
    std::vector<Triangle> others;
    for (size_t m = 0; m < source.meshes.size(); ++m)
        for (size_t t = 0; t < taken[m].size(); ++t)
            if (!taken[m][t]) others.push_back({m, 3 * t});
    return others;
}

// The triangles of neither eye, in connected pieces, each piece's sphere
// fitted.
struct OtherPieces {
    std::vector<Triangle> triangles;
    std::vector<Piece> pieces;
    std::vector<EyePart> spheres;  // by piece
};

OtherPieces otherPiecesOf(const SourceModel& source, const std::vector<Triangle> (&eyes)[kEyeCount]) {
    OtherPieces out;
    out.triangles = trianglesBesides(source, eyes);
    out.pieces = connectedPieces(source, out.triangles);
    for (const Piece& piece : out.pieces) out.spheres.push_back(sphereThrough(piece.corners));
    return out;
}

// An opaque shell without a texture around an eyeball, in its part or
// lying apart, whatever its name: drawn opaque it would hide the eyeball,
// so it goes into `shells`, to be left out. A shell with a texture of its
// own is what the model shows there, and stays as it is.
void takeOutShells(const SourceModel& source, std::vector<Triangle> (&eyes)[kEyeCount], const OtherPieces& others,
                   std::vector<Triangle> (&shells)[kEyeCount]) {
    const std::vector<Piece>& otherPieces = others.pieces;
    std::vector<char> claimed(otherPieces.size(), 0);
    auto otherIsShell = [&](size_t p, const EyePart& ball) {
        return shellAround(others.spheres[p], ball) && plainOpaque(source, others.triangles, otherPieces[p].triangles);
    };
    for (int k = 0; k < kEyeCount; ++k) {
        const std::vector<Piece> pieces = connectedPieces(source, eyes[k]);
        EyePart ball;
        if (!eyeballOf(source, eyes[k], pieces, ball)) continue;
        std::vector<Triangle> kept;
        for (const Piece& piece : pieces) {
            const bool shell =
                shellAround(sphereThrough(piece.corners), ball) && plainOpaque(source, eyes[k], piece.triangles);
            for (size_t i : piece.triangles) (shell ? shells[k] : kept).push_back(eyes[k][i]);
        }
        eyes[k].swap(kept);
        for (size_t p = 0; p < otherPieces.size(); ++p) {
            if (claimed[p] || !otherIsShell(p, ball)) continue;
            claimed[p] = 1;
            for (size_t i : otherPieces[p].triangles) shells[k].push_back(others.triangles[i]);
        }
    }
}

// Takes out of one eye's triangles the connected pieces that do not lie on
// its eyeball's sphere (lashes, lids, caruncles): those stay with the skin,
// with a warning.
void keepOnTheSphere(const SourceModel& source, std::vector<Triangle>& triangles, const std::string& found,
                     ConvertResult& result) {
    const std::vector<Piece> pieces = connectedPieces(source, triangles);
    EyePart ball;
    if (pieces.size() < 2 || !eyeballOf(source, triangles, pieces, ball)) return;
    std::vector<Triangle> kept;
    size_t off = 0;
    for (const Piece& piece : pieces) {
        double mean = 0, most = 0;
        const std::vector<Vec3>& corners = piece.corners;
        for (const Vec3& p : corners) {
            const double d = std::fabs(length(p - ball.centre) - ball.radius);
            mean += d / double(corners.size());
            most = std::max(most, d);
        }
        const bool onIt = mean <= 0.15 * ball.radius && most <= 0.35 * ball.radius;
        for (size_t i : piece.triangles) onIt ? kept.push_back(triangles[i]) : void(++off);
    }
    if (off == 0) return;
    result.warnings.push_back(std::to_string(off) + " faces of " + found +
                              " do not lie on the eye's sphere (lashes or lids?): they are kept as skin and do not "
                              "turn with the eye");
    triangles.swap(kept);
}

// An eye whose part is a layer on a wider sphere (an iris named alone, a disc
// or cap) takes in the pieces of other parts that are its layers: that
// eyeball, and what else lies on its sphere (a cornea, a tear line), found by
// their nesting. Pieces as wide as the eyes are apart are no eyeball. True
// when it took any in.
bool takeInLayers(const SourceModel& source, std::vector<Triangle> (&eyes)[kEyeCount], const OtherPieces& others,
                  const std::string (&found)[kEyeCount], ConvertResult& result) {
    if (others.triangles.empty()) return false;
    const std::vector<Piece>& pieces = others.pieces;
    const std::vector<EyePart>& spheres = others.spheres;
    std::vector<Vec3> eyeCorners[kEyeCount];
    Vec3 centres[kEyeCount];
    for (int k = 0; k < kEyeCount; ++k) {
        std::vector<size_t> all(eyes[k].size());
        std::iota(all.begin(), all.end(), size_t(0));
        eyeCorners[k] = cornersOf(source, eyes[k], all);
        for (const Vec3& p : eyeCorners[k]) centres[k] = centres[k] + p * (1.0 / double(eyeCorners[k].size()));
    }
    const double apart = length(centres[1] - centres[0]);
    auto onSphere = [](const std::vector<Vec3>& points, const EyePart& sphere) {
        for (const Vec3& p : points)
            if (!(std::fabs(length(p - sphere.centre) - sphere.radius) <= 0.2 * sphere.radius)) return false;
        return !points.empty();
    };
    std::vector<char> claimed(pieces.size(), 0);
    bool tookIn = false;
    for (int k = 0; k < kEyeCount; ++k) {
        // The eyeball: the widest sphere piece that the eye's part lies on,
        // but for an opaque shell around another or around the part itself.
        const EyePart own = sphereThrough(eyeCorners[k]);
        std::vector<size_t> whole(eyes[k].size());
        std::iota(whole.begin(), whole.end(), size_t(0));
        const bool ownOpaque = own.spherical && mostlyOpaque(source, eyes[k], whole);
        auto under = [&](size_t i) {
            return !claimed[i] && spheres[i].spherical && spheres[i].radius < 0.5 * apart &&
                   onSphere(eyeCorners[k], spheres[i]);
        };
        EyePart ball;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (!under(i) || !(spheres[i].radius > ball.radius)) continue;
            bool shell =
                ownOpaque && shellAround(spheres[i], own) && plainOpaque(source, others.triangles, pieces[i].triangles);
            for (size_t j = 0; j < pieces.size() && !shell; ++j)
                shell = j != i && under(j) && shellAround(spheres[i], spheres[j]) &&
                        plainOpaque(source, others.triangles, pieces[i].triangles) &&
                        mostlyOpaque(source, others.triangles, pieces[j].triangles);
            if (!shell) ball = spheres[i];
        }
        // An eye's part that is its eyeball itself keeps to what it is.
        if (!(ball.radius > 0) || (own.spherical && own.radius >= 0.95 * ball.radius)) continue;
        int64_t added = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (claimed[i] || !onSphere(pieces[i].corners, ball)) continue;
            claimed[i] = 1;
            for (size_t t : pieces[i].triangles) eyes[k].push_back(others.triangles[t]);
            added += int64_t(pieces[i].triangles.size());
        }
        if (added > 0)
            result.summary.push_back("eyes: " + std::to_string(added) + " faces of other parts on the sphere of " +
                                     found[k] + " taken in as its layers");
        tookIn = tookIn || added > 0;
    }
    return tookIn;
}

// An eyeball among the eye parts: a piece that is a sphere by itself.
struct Eyeball {
    int part;
    std::vector<size_t> triangles;  // into that part's
    EyePart sphere;
};

// The eyeballs in the parts, in the source's order: their sphere pieces of
// like radius, a layer on one (an iris cap on its sphere) counted once.
std::vector<Eyeball> eyeballsIn(const SourceModel& source, const std::vector<Triangle> (&parts)[kEyeCount]) {
    std::vector<Eyeball> spheres;
    double widest = 0;
    for (int k = 0; k < kEyeCount; ++k)
        for (Piece& piece : connectedPieces(source, parts[k])) {
            const EyePart fit = sphereThrough(piece.corners);
            if (!fit.spherical) continue;
            spheres.push_back({k, std::move(piece.triangles), fit});
            widest = std::max(widest, fit.radius);
        }
    std::stable_sort(spheres.begin(), spheres.end(),
                     [](const Eyeball& a, const Eyeball& b) { return a.sphere.radius > b.sphere.radius; });
    std::vector<Eyeball> balls;
    for (Eyeball& sphere : spheres) {
        if (sphere.sphere.radius < 0.6 * widest) continue;
        const bool layer = std::any_of(balls.begin(), balls.end(), [&](const Eyeball& ball) {
            return length(ball.sphere.centre - sphere.sphere.centre) < ball.sphere.radius;
        });
        if (!layer) balls.push_back(std::move(sphere));
    }
    // In the order of the source.
    std::sort(balls.begin(), balls.end(), [](const Eyeball& a, const Eyeball& b) {
        return a.part != b.part ? a.part < b.part : a.triangles[0] < b.triangles[0];
    });
    return balls;
}

std::string point(Vec3 p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.4g, %.4g, %.4g)", p.x, p.y, p.z);
    return text;
}

// The eyes of more than one head (a pair of characters, a head and its
// copy): refused with the names that pick one head's eyes with --eyes, or,
// where no name tells them apart, the first head's eyes kept with a
// warning and the others' left as skin. False on the refusal.
bool oneHeadsEyes(const SourceModel& source, std::vector<Triangle> (&parts)[kEyeCount], const std::string& label,
                  ConvertResult& result) {
    std::vector<Eyeball> balls = eyeballsIn(source, parts);
    if (balls.size() <= size_t(kEyeCount)) return true;
    // Each head: an eyeball and the nearest other one.
    auto nearestTo = [&](size_t a, const std::vector<char>& used) {
        size_t best = balls.size();
        for (size_t b = 0; b < balls.size(); ++b)
            if (b != a && !used[b] &&
                (best == balls.size() || length(balls[b].sphere.centre - balls[a].sphere.centre) <
                                             length(balls[best].sphere.centre - balls[a].sphere.centre)))
                best = b;
        return best;
    };
    std::vector<char> used(balls.size(), 0);
    size_t heads[2][kEyeCount];
    for (int h = 0; h < 2; ++h) {
        size_t first = 0;
        while (used[first]) ++first;
        used[first] = 1;
        const size_t second = nearestTo(first, used);
        if (second == balls.size()) return true;
        used[second] = 1;
        heads[h][0] = first, heads[h][1] = second;
    }
    // Two heads: each pair's eyes well apart for their size, and the pairs
    // farther apart than their eyes (an eyeball and the lens in front of it
    // are no pair, nor two such the eyes of two heads).
    double widest = 0, most = 0;
    for (const Eyeball& ball : balls) widest = std::max(widest, ball.sphere.radius);
    for (const auto& head : heads) {
        const double apart = length(balls[head[1]].sphere.centre - balls[head[0]].sphere.centre);
        if (apart < 3 * widest) return true;
        most = std::max(most, apart);
    }
    auto middleOf = [&](int h) { return (balls[heads[h][0]].sphere.centre + balls[heads[h][1]].sphere.centre) * 0.5; };
    if (length(middleOf(1) - middleOf(0)) < 2 * most) return true;
    auto meshOf = [&](size_t b) { return parts[balls[b].part][balls[b].triangles[0]].mesh; };
    const std::vector<Named> levels[3] = {namesAt(source, kMaterials), namesAt(source, kMeshes),
                                          namesAt(source, kNodes)};
    // A name that --eyes looks up as this eyeball's part alone among the eyeballs.
    auto pickName = [&](size_t b) {
        const SourceMesh& mesh = source.meshes[meshOf(b)];
        std::vector<std::string> names = {source.materials[size_t(mesh.material)].name, mesh.name};
        names.insert(names.end(), mesh.nodes.begin(), mesh.nodes.end());
        for (const std::string& name : names) {
            Level level = kMaterials;
            const Named* named = name.empty() ? nullptr : lookUp(levels, name, level);
            if (!named || std::find(named->meshes.begin(), named->meshes.end(), meshOf(b)) == named->meshes.end())
                continue;
            bool alone = true;
            for (size_t other = 0; other < balls.size(); ++other)
                alone = alone && (other == b || meshOf(other) == meshOf(b) ||
                                  std::find(named->meshes.begin(), named->meshes.end(), meshOf(other)) ==
                                      named->meshes.end());
            if (alone && name.find(',') == std::string::npos) return name;
        }
        return std::string();
    };
    // A head by the outermost node of its eye that the other head's eye lacks.
    auto headName = [&](int h) {
        const std::vector<std::string>& own = source.meshes[meshOf(heads[h][0])].nodes;
        const std::vector<std::string>& other = source.meshes[meshOf(heads[1 - h][0])].nodes;
        for (auto node = own.rbegin(); node != own.rend(); ++node)
            if (std::find(other.begin(), other.end(), *node) == other.end()) return "node " + inQuotes(*node);
        return "the one with its eyes about " + point(middleOf(h));
    };
    const std::string what = "the eyes found (" + label + ") are those of " +
                             (balls.size() > 4 ? "several heads" : "two heads") + ", " + headName(0) + " and " +
                             headName(1);
    for (int h = 0; h < 2; ++h) {
        const std::string a = pickName(heads[h][0]), b = pickName(heads[h][1]);
        if (!a.empty() && !b.empty())
            return failWith(result, ConvertFault::badData,
                            what + "; name one head's eyes with --eyes, as --eyes \"" + printable(a) + "," +
                                printable(b) + "\" does for " + headName(h));
    }
    std::vector<Triangle> kept[kEyeCount];
    for (int k = 0; k < kEyeCount; ++k) {
        const Eyeball& ball = balls[heads[0][k]];
        std::vector<Triangle>& own = kept[k];
        for (size_t t : ball.triangles) own.push_back(parts[ball.part][t]);
        // What else lies on its sphere (an iris, a cornea) stays with it.
        for (int p = 0; p < kEyeCount; ++p)
            for (const Piece& piece : connectedPieces(source, parts[p])) {
                if (p == ball.part && piece.triangles == ball.triangles) continue;
                const std::vector<Vec3>& corners = piece.corners;
                const bool onIt = std::all_of(corners.begin(), corners.end(), [&](const Vec3& c) {
                    return std::fabs(length(c - ball.sphere.centre) - ball.sphere.radius) <= 0.2 * ball.sphere.radius;
                });
                if (onIt)
                    for (size_t t : piece.triangles) own.push_back(parts[p][t]);
            }
    }
    result.warnings.push_back(what + ", whose names do not tell them apart: the eyes of " + headName(0) +
                              " are fitted, " + (balls.size() > 4 ? "the other heads' eyes are" : "the other head's eyes are") +
                              " kept as skin");
    for (int k = 0; k < kEyeCount; ++k) parts[k].swap(kept[k]);
    return true;
}

// Whether the parts look like two eyeballs: mostly opaque, and (two parts)
// of like size.
bool looksLikeEyes(const SourceModel& source, const std::vector<Triangle> (&parts)[kEyeCount], bool shared) {
    double radius[kEyeCount] = {0, 0};
    for (int k = 0; k < (shared ? 1 : kEyeCount); ++k) {
        std::vector<size_t> each(parts[k].size());
        std::iota(each.begin(), each.end(), size_t(0));
        if (!mostlyOpaque(source, parts[k], each)) return false;
        radius[k] = sphereThrough(cornersOf(source, parts[k], each)).radius;
    }
    return shared || (radius[0] <= 2 * radius[1] && radius[1] <= 2 * radius[0]);
}

// Transparent layers around an eye that are no part of it (an occlusion
// shell, a tear line) join it, to be left out as its transparent layers
// are: drawn opaque they would hide it.
void takeInShells(const SourceModel& source, std::vector<Triangle> (&eyes)[kEyeCount]) {
    std::vector<std::vector<char>> taken(source.meshes.size());
    for (size_t m = 0; m < source.meshes.size(); ++m) taken[m].assign(source.meshes[m].indices.size() / 3, 0);
    for (const std::vector<Triangle>& eye : eyes)
        for (const Triangle& t : eye) taken[t.mesh][t.first / 3] = 1;
    std::vector<Triangle> clear;
    for (size_t m = 0; m < source.meshes.size(); ++m)
        if (source.materials[size_t(source.meshes[m].material)].diffuse[3] < kOpaqueAlpha)
            for (size_t t = 0; t < taken[m].size(); ++t)
                if (!taken[m][t]) clear.push_back({m, 3 * t});
    if (clear.empty()) return;
    EyePart balls[kEyeCount];
    for (int k = 0; k < kEyeCount; ++k) {
        std::vector<size_t> all(eyes[k].size());
        std::iota(all.begin(), all.end(), size_t(0));
        if (!eyeballOf(source, eyes[k], connectedPieces(source, eyes[k]), balls[k]))
            balls[k] = sphereThrough(cornersOf(source, eyes[k], all));
    }
    for (const Piece& piece : connectedPieces(source, clear)) {
        const std::vector<Vec3>& corners = piece.corners;
        for (int k = 0; k < kEyeCount; ++k) {
            const EyePart& ball = balls[k];
            if (!ball.spherical || !std::all_of(corners.begin(), corners.end(), [&](const Vec3& c) {
                    const double d = length(c - ball.centre);
                    return d >= 0.7 * ball.radius && d <= 2 * ball.radius;
                }))
                continue;
            for (size_t t : piece.triangles) eyes[k].push_back(clear[t]);
            break;
        }
    }
}

// Whether an eye draws an iris: a texture, vertex colours, layers drawn
// differently, or a colour of its own (a white or grey ball is a shine, a
// button or a lens).
bool drawsAnIris(const SourceModel& source, const std::vector<Triangle>& eye) {
    std::vector<int> materials;
    for (const Triangle& t : eye) {
        const int material = source.meshes[t.mesh].material;
        if (std::find(materials.begin(), materials.end(), material) == materials.end()) materials.push_back(material);
    }
    for (int m : materials) {
        const SourceMaterial& material = source.materials[size_t(m)];
        const float* c = material.diffuse;
        if (!material.texture.empty() || material.hasColors) return true;
        if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) >= 0.15f) return true;
        const float* first = source.materials[size_t(materials[0])].diffuse;
        if (!std::equal(c, c + 3, first)) return true;
    }
    return false;
}

// For each point, how near it lies to the nearest of `targets`, at most
// `cap`: the targets kept in a grid of cells `cap` wide.
std::vector<double> nearestOf(const std::vector<Vec3>& points, const std::vector<Vec3>& targets, double cap) {
    if (!(cap > 0) || !std::isfinite(cap)) return std::vector<double>(points.size(), cap);
    auto cellOf = [&](Vec3 p, int dx, int dy, int dz) {
        // Within about a million cells either way: packed in 21 bits each.
        auto at = [&](double v, int d) {
            return uint64_t(int64_t(std::clamp(std::floor(v / cap), -1e6, 1e6)) + d + (int64_t(1) << 20));
        };
        return at(p.x, dx) << 42 | at(p.y, dy) << 21 | at(p.z, dz);
    };
    std::unordered_map<uint64_t, std::vector<size_t>> grid;
    for (size_t i = 0; i < targets.size(); ++i) grid[cellOf(targets[i], 0, 0, 0)].push_back(i);
    std::vector<double> out;
    for (const Vec3& p : points) {
        double nearest = cap;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const auto cell = grid.find(cellOf(p, dx, dy, dz));
                    if (cell == grid.end()) continue;
                    for (size_t i : cell->second) nearest = std::min(nearest, length(targets[i] - p));
                }
        out.push_back(nearest);
    }
    return out;
}

// How much more a later level's pair must score to be the eyes instead of
// an earlier level's: about one cue's worth.
constexpr double kClearlyBetter = 0.5;

// How much two parts look like a head's pair of eyes, each cue from 0 to 1
// and summed: both sphere-like, of like radius, mirror images across the
// plane that bisects their centres, that plane the model's middle and
// square to one of its axes, each drawing an iris, and the two well within
// the model's width across them (earrings hang at its sides). A cue that
// names the eyes outright (an avatar's eye bones) belongs on top of these,
// worth more than all of them.
double pairScore(const SourceModel& source, const std::vector<Triangle> (&eyes)[kEyeCount]) {
    EyePart ball[kEyeCount];
    std::vector<Vec3> corners[kEyeCount];
    double score = 0;
    for (int k = 0; k < kEyeCount; ++k) {
        std::vector<size_t> all(eyes[k].size());
        std::iota(all.begin(), all.end(), size_t(0));
        corners[k] = cornersOf(source, eyes[k], all);
        if (!eyeballOf(source, eyes[k], connectedPieces(source, eyes[k]), ball[k])) ball[k] = sphereThrough(corners[k]);
        score += ball[k].spherical ? 0.5 : 0;
        score += drawsAnIris(source, eyes[k]) ? 0.5 : 0;
    }
    const double wider = std::max(ball[0].radius, ball[1].radius);
    if (!(wider > 0)) return score;
    score += std::min(ball[0].radius, ball[1].radius) / wider;
    const Vec3 between = ball[1].centre - ball[0].centre;
    const double apart = length(between);
    if (!(apart > 0)) return score;
    const Vec3 across = between * (1 / apart), mid = (ball[0].centre + ball[1].centre) * 0.5;
    // Each eye's corners reflected across the plane between them land on
    // the other's surface: on its corners, or on its sphere.
    double off = 0;
    for (int k = 0; k < kEyeCount; ++k) {
        std::vector<Vec3> images;
        for (const Vec3& p : corners[k]) images.push_back(p - across * (2 * dot(p - mid, across)));
        const std::vector<double> nearest = nearestOf(images, corners[1 - k], 0.25 * wider);
        for (size_t i = 0; i < images.size(); ++i)
            off += std::min(nearest[i], std::fabs(length(images[i] - ball[1 - k].centre) - ball[1 - k].radius)) /
                   wider / double(images.size()) / kEyeCount;
    }
    score += std::max(0.0, 1 - 4 * off);
    double low = 1e300, high = -1e300;
    for (const SourceMesh& mesh : source.meshes)
        for (const SourceVertex& v : mesh.vertices) {
            const double at = dot({v.position[0], v.position[1], v.position[2]}, across);
            low = std::min(low, at);
            high = std::max(high, at);
        }
    score += std::max(0.0, 1 - 4 * std::fabs((low + high) / 2 - dot(mid, across)) / apart);
    // A head's eyes lie within the middle half of it across them, and
    // earrings near its sides.
    score += high > low ? std::clamp(1.5 - 2 * apart / (high - low), 0.0, 1.0) : 0;
    score += std::max(0.0, (std::max({std::fabs(across.x), std::fabs(across.y), std::fabs(across.z)}) - 0.7) / 0.3);
    return score;
}

}  // namespace

void fitEyeSphere(const SourceModel& source, int material, EyePart& eye) {
    // Of an eye in layers, the eyeball's sphere.
    std::vector<size_t> meshes;
    for (size_t m = 0; m < source.meshes.size(); ++m)
        if (source.meshes[m].material == material) meshes.push_back(m);
    const std::vector<Triangle> triangles = trianglesOf(source, meshes);
    const std::vector<Piece> pieces = connectedPieces(source, triangles);
    EyePart ball;
    if (pieces.size() > 1 && eyeballOf(source, triangles, pieces, ball)) {
        eye.centre = ball.centre;
        eye.radius = ball.radius;
        eye.spherical = true;
        return;
    }
    DistinctPositions seen;
    std::vector<Vec3> points;
    for (const SourceMesh& mesh : source.meshes) {
        if (mesh.material != material) continue;
        for (uint32_t index : mesh.indices) {
            const float* p = mesh.vertices[index].position;
            bool added = false;
            seen.add(p, &added);
            if (added) points.push_back({p[0], p[1], p[2]});
        }
    }
    if (points.empty()) return;
    const EyePart fit = sphereThrough(points);
    eye.centre = fit.centre;
    eye.radius = fit.radius;
    eye.spherical = fit.spherical;
}

bool findEyes(SourceModel& source, const ConvertOptions& options, EyeParts& eyes, ConvertResult& result) {
    eyes = EyeParts{};
    if (options.noEyes) {
        result.summary.push_back(noEyes("none (--no-eyes)"));
        return true;
    }
    std::vector<Triangle> parts[kEyeCount];
    std::string found[kEyeCount], label;
    bool shared = false;
    int side[kEyeCount] = {0, 0};
    if (options.haveEyes) {
        if (!eyesNamedByOption(source, options, parts, found, shared, label, result)) return false;
        eyes.namedByOption = !shared;
        if (!shared && sideMarked(options.eyes[0]) * sideMarked(options.eyes[1]) < 0)
            for (int k = 0; k < kEyeCount; ++k) side[k] = sideMarked(options.eyes[k]);
    } else {
        // The eye bones, where the source has them: the strongest cue. Else,
        // of the levels whose eye parts look like a pair of eyeballs, the
        // pair that looks most like a head's eyes, an earlier level kept
        // unless a later one is clearly better; else the first level with
        // any: a glasses material must not hide eye meshes.
        const bool bones = eyesOfBones(source, parts, found, label, side);
        bool any = bones, anyPair = false;
        double best = 0;
        for (Level level : {kMaterials, kMeshes, kNodes}) {
            if (bones) break;
            std::vector<Triangle> levelParts[kEyeCount];
            std::string levelFound[kEyeCount], levelLabel;
            bool levelShared = false;
            int levelSide[kEyeCount] = {0, 0};
            if (!eyesAt(source, level, levelParts, levelFound, levelShared, levelLabel, levelSide)) continue;
            const bool pair = looksLikeEyes(source, levelParts, levelShared);
            if (any && !pair) continue;
            double score = 0;
            if (pair) {
                std::vector<Triangle> halves[kEyeCount] = {levelParts[0], levelParts[1]};
                std::string how;
                if (!levelShared || splitInTwo(source, levelParts[0], halves, how)) score = pairScore(source, halves);
                if (anyPair && !(score > best + kClearlyBetter)) continue;
                best = score;
                anyPair = true;
            }
            any = true;
            for (int k = 0; k < kEyeCount; ++k) {
                parts[k].swap(levelParts[k]);
                found[k] = levelFound[k];
                side[k] = levelSide[k];
            }
            shared = levelShared;
            label = levelLabel;
        }
        if (!any) {
            result.summary.push_back(noEyes("no material, mesh or node is named as an eye (eye, iris, pupil, ...)"));
            return true;
        }
        // The whole model (or most of its surface) is no pair of eyes in a
        // head, however finely the eyes are made.
        double eyeArea = 0, allArea = 0;
        for (int k = 0; k < (shared ? 1 : kEyeCount); ++k)
            for (const Triangle& t : parts[k]) eyeArea += areaOf(source, t);
        for (size_t m = 0; m < source.meshes.size(); ++m)
            for (size_t t = 0; t + 2 < source.meshes[m].indices.size(); t += 3) allArea += areaOf(source, {m, t});
        if (!(eyeArea * 2 <= allArea)) {
            result.summary.push_back(noEyes(label + " is most of the model, not the eyes of a head"));
            return true;
        }
    }
    if (shared) {
        std::vector<Triangle> both = parts[0];
        std::string how;
        if (!splitInTwo(source, both, parts, how)) {
            result.warnings.push_back(label + " cannot be split into two eyes");
            result.summary.push_back(noEyes(label + " is not two eyes"));
            return true;
        }
        found[0] = label + " (one eye)";
        found[1] = label + " (the other eye)";
        label += ", split in two " + how;
    }
    if (!options.haveEyes && !oneHeadsEyes(source, parts, label, result)) return false;
    OtherPieces others = otherPiecesOf(source, parts);
    if (takeInLayers(source, parts, others, found, result)) others = otherPiecesOf(source, parts);
    std::vector<Triangle> shells[kEyeCount];
    takeOutShells(source, parts, others, shells);
    for (int k = 0; k < kEyeCount; ++k) keepOnTheSphere(source, parts[k], found[k], result);
    takeInShells(source, parts);
    EyeTriangles gathered[kEyeCount];
    for (int k = 0; k < kEyeCount; ++k) gathered[k] = {parts[k], found[k], shells[k]};
    gatherEyes(source, gathered, eyes, result);
    for (int k = 0; k < kEyeCount; ++k) eyes.eye[k].side = side[k];
    for (EyePart& eye : eyes.eye) fitEyeSphere(source, eye.material, eye);
    const double apart = length(eyes.eye[1].centre - eyes.eye[0].centre);
    if (!(apart > 0.5 * (eyes.eye[0].radius + eyes.eye[1].radius)) || !(apart > 0)) {
        result.warnings.push_back("the eyes " + label + " overlap; they are not fitted to the pivots");
        result.summary.push_back("eyes: " + label + ", not fitted (they overlap)");
        return true;
    }
    eyes.found = true;
    result.summary.push_back("eyes: " + label);
    return true;
}

void nameEyeCopies(SourceModel& source, const EyeParts& eyes) {
    for (int k = 0; k < kEyeCount; ++k)
        if (!eyes.eye[k].copyOf.empty())
            source.materials[size_t(eyes.eye[k].material)].name = eyes.eye[k].copyOf + " " + std::to_string(k);
}
