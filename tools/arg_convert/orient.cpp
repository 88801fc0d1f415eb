// Which way the source's up and front are. --up and --front decide where
// given (in the file's own axes, before the importer's turn). With two eyes,
// the line between them is left to right and the front is the side of the
// head they sit on, made exact by the plane of the face's front surface
// (so a head pitched in the source comes out level); up is then across both, its sense from the face (the
// eyes' side names, the nose below them, a body below them), else from the
// source's settings or its format's convention, else its nearest axis taken
// positive. Without eyes: the options, the source's settings or its format's
// convention, else the source's own axes.
#include <cmath>
#include <cstdio>

#include <algorithm>
#include <tuple>
#include <vector>

#include "tools/arg_convert/formats.h"
#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/topology.h"
#include "tools/arg_convert/union_find.h"

namespace {

constexpr double kSnapDegrees = 12, kFaceSnapDegrees = 5;
// The face's front surface: from the brows to the chin, in eye distances
// from the eyes' middle, and how far it may stray from a plane.
constexpr double kBrows = 0.8, kChin = 1.8, kFlat = 0.2;

Vec3 vectorOf(AxisDirection axis) {
    Vec3 v;
    (axis.axis == 0 ? v.x : axis.axis == 1 ? v.y : v.z) = axis.sign;
    return v;
}

std::string nameOf(AxisDirection axis) {
    return std::string(axis.sign < 0 ? "-" : "+") + char('x' + axis.axis);
}

AxisDirection nearestAxis(Vec3 v) {
    const double parts[3] = {v.x, v.y, v.z};
    AxisDirection out{0, 1};
    for (int k = 1; k < 3; ++k)
        if (std::fabs(parts[k]) > std::fabs(parts[out.axis])) out.axis = k;
    out.sign = parts[out.axis] < 0 ? -1 : 1;
    return out;
}

// "+y", or "about +y (x, y, z)" when the direction lies between axes.
std::string describe(Vec3 v) {
    const AxisDirection axis = nearestAxis(v);
    if (dot(v, vectorOf(axis)) > 0.9999) return nameOf(axis);
    char text[96];
    std::snprintf(text, sizeof text, "about %s (%.3f, %.3f, %.3f)", nameOf(axis).c_str(), v.x, v.y, v.z);
    return text;
}

Vec3 across(Vec3 v, Vec3 axis) { return v - axis * dot(v, axis); }

// Calls `use` with the corners of every face that is not an eye's.
template <typename Use>
void forEachSkinFace(const SourceModel& source, const EyeParts& eyes, const Use& use) {
    for (const SourceMesh& mesh : source.meshes) {
        if (eyes.found && (mesh.material == eyes.eye[0].material || mesh.material == eyes.eye[1].material)) continue;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            Vec3 corner[3];
            for (int k = 0; k < 3; ++k) {
                const float* p = mesh.vertices[mesh.indices[t + size_t(k)]].position;
                corner[k] = {p[0], p[1], p[2]};
            }
            use(corner);
        }
    }
}

// Per mesh and face, what it speaks for: the skin around the eyes (the
// connected piece with the most area near them) and narrow pieces on the
// face's middle plane (a nose, lips made apart) for its nose and its plane;
// other pieces narrower than the eyes lie apart (brows) for its plane
// alone; faces far from the eyes only for the way the eyes look out. What
// stands off the face (a cap's brim, glasses' frames, a visor, a fringe)
// is a piece of its own near the eyes wider than that, and has no say.
enum Vote : char { kStandsOff, kFar, kPlaneVote, kNoseVote };
using FaceVotes = std::vector<std::vector<char>>;

FaceVotes faceVotes(const SourceModel& source, const EyeParts& eyes, Vec3 line, Vec3 middle, double apart) {
    FaceVotes votes(source.meshes.size());
    std::vector<MeshFace> near;
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const SourceMesh& mesh = source.meshes[m];
        votes[m].assign(mesh.indices.size() / 3, 0);
        if (eyes.found && (mesh.material == eyes.eye[0].material || mesh.material == eyes.eye[1].material)) continue;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            Vec3 centre;
            bool close = false;
            for (size_t k = 0; k < 3; ++k) {
                const float* p = mesh.vertices[mesh.indices[t + k]].position;
                centre = centre + Vec3{p[0], p[1], p[2]} * (1.0 / 3);
                close = close || length(Vec3{p[0], p[1], p[2]} - middle) < 2.5 * apart;
            }
            if (close || length(centre - middle) < 2.5 * apart) near.push_back({m, t});
            else votes[m][t / 3] = kFar;
        }
    }
    DisjointSets joined = joinedByPositions(source, near);
    struct Piece {
        double nearArea = 0, low = HUGE_VAL, high = -HUGE_VAL;
    };
    std::vector<Piece> pieces(near.size());
    for (size_t i = 0; i < near.size(); ++i) {
        const SourceMesh& mesh = source.meshes[near[i].mesh];
        Vec3 corner[3];
        for (size_t k = 0; k < 3; ++k) {
            const float* p = mesh.vertices[mesh.indices[near[i].first + k]].position;
            corner[k] = {p[0], p[1], p[2]};
        }
        Piece& piece = pieces[joined.root(i)];
        for (const Vec3& c : corner) {
            piece.low = std::fmin(piece.low, dot(c - middle, line));
            piece.high = std::fmax(piece.high, dot(c - middle, line));
        }
        if (length((corner[0] + corner[1] + corner[2]) * (1.0 / 3) - middle) < 1.5 * apart)
            piece.nearArea += length(cross(corner[1] - corner[0], corner[2] - corner[0])) / 2;
    }
    size_t skin = 0;
    for (size_t i = 0; i < near.size(); ++i)
        if (pieces[i].nearArea > pieces[skin].nearArea) skin = i;
    for (size_t i = 0; i < near.size(); ++i) {
        const size_t root = joined.root(i);
        const Piece& piece = pieces[root];
        const bool narrow = piece.high - piece.low < apart;
        const bool onMiddle = narrow && std::fabs(piece.high + piece.low) < 0.3 * apart;
        votes[near[i].mesh][near[i].first / 3] = root == skin || onMiddle ? kNoseVote : narrow ? kPlaneVote : kStandsOff;
    }
    return votes;
}

// Calls `use` with the corners of every face that has at least that vote.
template <typename Use>
void forEachVotingFace(const SourceModel& source, const FaceVotes& votes, Vote least, const Use& use) {
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const SourceMesh& mesh = source.meshes[m];
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            if (votes[m][t / 3] < least) continue;
            Vec3 corner[3];
            for (int k = 0; k < 3; ++k) {
                const float* p = mesh.vertices[mesh.indices[t + size_t(k)]].position;
                corner[k] = {p[0], p[1], p[2]};
            }
            use(corner);
        }
    }
}

// The area-weighted centre of the faces that are not the eyes, those
// within `radius` of `around` only; false when there are none.
bool surfaceCentre(const SourceModel& source, const EyeParts& eyes, Vec3 around, double radius, Vec3& out) {
    Vec3 sum;
    double area = 0;
    forEachSkinFace(source, eyes, [&](const Vec3 (&corner)[3]) {
        const Vec3 centre = (corner[0] + corner[1] + corner[2]) * (1.0 / 3);
        if (length(centre - around) > radius) return;
        const double a = length(cross(corner[1] - corner[0], corner[2] - corner[0])) / 2;
        sum = sum + centre * a;
        area += a;
    });
    if (!(area > 0)) return false;
    out = sum * (1 / area);
    return true;
}

// The mean of the eye's corners: in front of its centre when the eyeball is
// only its front cap.
Vec3 cornerMean(const SourceModel& source, int material) {
    Vec3 sum;
    double count = 0;
    for (const SourceMesh& mesh : source.meshes)
        if (mesh.material == material)
            for (uint32_t index : mesh.indices) {
                const float* p = mesh.vertices[index].position;
                sum = sum + Vec3{p[0], p[1], p[2]};
                ++count;
            }
    return count > 0 ? sum * (1 / count) : sum;
}

// The directions across the eye line in which an eye looks out of the head:
// rays from its centre that meet no face (but the eyes) beyond its own
// sphere, nor within a few eye distances. Their mean is the front; false
// when no ray or nearly every ray gets out (no head around the eyes).
bool openFront(const SourceModel& source, const EyeParts& eyes, const FaceVotes& votes, Vec3 line, double apart,
               Vec3& front) {
    constexpr int kRays = 72;
    const Vec3 side = normalize(cross(line, std::fabs(line.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}));
    const Vec3 other = cross(line, side);
    Vec3 rays[kRays];
    for (int r = 0; r < kRays; ++r) {
        const double angle = 2 * kPi * r / kRays;
        rays[r] = side * std::cos(angle) + other * std::sin(angle);
    }
    // Where the ray from `from` meets the face, if it does.
    auto hit = [](const Vec3 (&corner)[3], Vec3 from, Vec3 ray, double& distance) {
        const Vec3 e1 = corner[1] - corner[0], e2 = corner[2] - corner[0];
        const Vec3 s = from - corner[0], q = cross(s, e1), p = cross(ray, e2);
        const double det = dot(e1, p);
        if (std::fabs(det) < 1e-30) return false;
        const double u = dot(s, p) / det, v = dot(ray, q) / det;
        if (u < 0 || v < 0 || u + v > 1) return false;
        distance = dot(e2, q) / det;
        return true;
    };
    auto blocks = [&](const EyePart& eye, double distance) {
        return distance > 1.05 * eye.radius && distance < 4 * apart;
    };
    // Whether any ray of the eye can meet the face where it blocks: the
    // rays lie in the plane across the eye line through the eye's centre,
    // so a face wholly on one side of it is missed, as is a face wholly
    // farther than they reach. The margins are far above rounding.
    const double margin = 1e-9 * apart;
    auto within = [&](const Vec3 (&corner)[3], int k) {
        const Vec3 centre = eyes.eye[k].centre;
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (const Vec3& c : corner) {
            const double offset = dot(c - centre, line);
            low = std::fmin(low, offset);
            high = std::fmax(high, offset);
        }
        if (low > margin || high < -margin) return false;
        const double reach = std::fmax(length(corner[1] - corner[0]), length(corner[2] - corner[0]));
        return length(corner[0] - centre) - reach < 4 * apart + margin;
    };
    bool blocked[kEyeCount][kRays] = {};
    forEachVotingFace(source, votes, kFar, [&](const Vec3 (&corner)[3]) {
        for (int k = 0; k < kEyeCount; ++k) {
            if (!within(corner, k)) continue;
            for (int r = 0; r < kRays; ++r) {
                double distance = 0;
                if (!blocked[k][r] && hit(corner, eyes.eye[k].centre, rays[r], distance) &&
                    blocks(eyes.eye[k], distance))
                    blocked[k][r] = true;
            }
        }
    });
    // A face without a skull (a mask, a scanned face) lets out the rays
    // behind the eyes as well as those through its eye openings. Where the
    // open rays run in several arcs, those that the lids bound, the nearest
    // faces, are where the eye looks out; arcs bounded only by faces much
    // farther (the open back, a neck cut off) are not.
    for (int k = 0; k < kEyeCount; ++k) {
        int start = -1;
        for (int r = 0; r < kRays; ++r)
            if (blocked[k][r]) start = r;
        if (start < 0) continue;
        struct Arc {
            int from, length;
        };
        std::vector<Arc> arcs;
        for (int i = 1; i <= kRays; ++i) {
            const int r = (start + i) % kRays;
            if (blocked[k][r]) continue;
            if (blocked[k][(r + kRays - 1) % kRays]) arcs.push_back({r, 0});
            ++arcs.back().length;
        }
        if (arcs.size() < 2) continue;
        // The nearest face that each arc's bounding rays meet.
        std::vector<double> edge(arcs.size(), HUGE_VAL);
        forEachVotingFace(source, votes, kFar, [&](const Vec3 (&corner)[3]) {
            if (!within(corner, k)) return;
            for (size_t i = 0; i < arcs.size(); ++i)
                for (int r : {(arcs[i].from + kRays - 1) % kRays, (arcs[i].from + arcs[i].length) % kRays}) {
                    double distance = 0;
                    if (hit(corner, eyes.eye[k].centre, rays[r], distance) && blocks(eyes.eye[k], distance))
                        edge[i] = std::fmin(edge[i], distance);
                }
        });
        const double nearest = *std::min_element(edge.begin(), edge.end());
        for (size_t i = 0; i < arcs.size(); ++i)
            if (edge[i] > 2 * nearest)
                for (int j = 0; j < arcs[i].length; ++j) blocked[k][(arcs[i].from + j) % kRays] = true;
    }
    Vec3 sum;
    int open = 0;
    for (int k = 0; k < kEyeCount; ++k)
        for (int r = 0; r < kRays; ++r)
            if (!blocked[k][r]) {
                sum = sum + rays[r];
                ++open;
            }
    if (open == 0 || open > kEyeCount * kRays * 3 / 4 || !(length(sum) > 0)) return false;
    front = normalize(sum);
    return true;
}

const char* const kLooksOut = "the way the eyes look out of the head";
const char* const kSitsOn = "the side of the head the eyes sit on";
const char* const kFacePlane = "the face's front surface about the eyes";

struct Choice {
    Vec3 direction;
    std::string why;
};

// The source's usual up and front where the face gives no cue: its own
// settings, else its format's convention (formats.h), else +y and +z; in
// the positions' axes, after the importer's turn.
struct Convention {
    Choice up, front;
};

Convention conventionOf(const SourceModel& source) {
    Convention out{{{0, 1, 0}, "as the source stands"}, {{0, 0, 1}, "as the source stands"}};
    const FormatConvention* format = conventionFor(source.path);
    if (format && format->up.known())
        out.up = {source.importTurn.apply(vectorOf(format->up)), std::string("usual in ") + format->name + " files"};
    if (format && format->front.known())
        out.front = {source.importTurn.apply(vectorOf(format->front)),
                     std::string("usual in ") + format->name + " files"};
    if (source.metadataUp.known()) out.up = {vectorOf(source.metadataUp), "the source's up-axis setting"};
    if (source.metadataFront.known())
        out.front = {vectorOf(source.metadataFront), "the source's front-axis setting"};
    return out;
}

// The front with two eyes: where they look out of the head, else away from
// the head's surface around them, else the way their caps face, else the
// source's setting or +z.
Choice eyeFront(const SourceModel& source, const EyeParts& eyes, const FaceVotes& votes, Vec3 line, Vec3 middle,
               double apart) {
    Vec3 open;
    if (openFront(source, eyes, votes, line, apart, open)) return {open, kLooksOut};
    Vec3 around;
    if (surfaceCentre(source, eyes, middle, 1.5 * apart, around)) {
        const Vec3 behind = across(around - middle, line);
        if (length(behind) > 0.02 * apart) return {normalize(-behind), kSitsOn};
    }
    Vec3 caps;
    for (const EyePart& eye : eyes.eye) caps = caps + across(cornerMean(source, eye.material) - eye.centre, line);
    if (length(caps) > 0.2 * (eyes.eye[0].radius + eyes.eye[1].radius))
        return {normalize(caps), "the way the eyes' caps face"};
    return conventionOf(source).front;
}

// The way the face looks by its front surface: a plane through the eye
// line's direction fitted to the faces from the brows to the chin that face
// forward, the nose and lips, which stand off it, trimmed away; its normal
// on the side of `looks`. False where the faces there are no plane (a
// round head without a face), so that the eyes' gaze stands.
bool facePlane(const SourceModel& source, const FaceVotes& votes, Vec3 line, Vec3 middle, double apart, Vec3 looks,
               Vec3 up, Vec3& front) {
    looks = normalize(across(looks, line));
    up = normalize(across(across(up, line), looks));
    struct Sample {
        double u, v, weight;  // along `up` and `looks` from the eyes' middle
    };
    std::vector<Sample> samples;
    forEachVotingFace(source, votes, kPlaneVote, [&](const Vec3 (&corner)[3]) {
        const Vec3 normal = cross(corner[1] - corner[0], corner[2] - corner[0]);
        const double area = length(normal) / 2;
        if (!(area > 0) || dot(normal, looks) < 0.3 * 2 * area) return;
        const Vec3 q = (corner[0] + corner[1] + corner[2]) * (1.0 / 3) - middle;
        const double u = dot(q, up), v = dot(q, looks);
        if (std::fabs(dot(q, line)) > apart || u > kBrows * apart || u < -kChin * apart || v < -0.5 * apart)
            return;
        samples.push_back({u, v, area});
    });
    // The profile v = a + b u by least squares, what lies far off it trimmed.
    double slope = 0, spread = 0;
    for (int round = 0; round < 5; ++round) {
        double w = 0, u = 0, v = 0;
        for (const Sample& s : samples) w += s.weight, u += s.weight * s.u, v += s.weight * s.v;
        if (samples.size() < 20 || !(w > 0)) return false;
        u /= w, v /= w;
        double uu = 0, uv = 0;
        for (const Sample& s : samples) {
            uu += s.weight * (s.u - u) * (s.u - u);
            uv += s.weight * (s.u - u) * (s.v - v);
        }
        if (!(uu > 0)) return false;
        slope = uv / uu;
        std::vector<double> off;
        for (const Sample& s : samples) off.push_back(std::fabs(s.v - v - slope * (s.u - u)));
        std::vector<double> sorted = off;
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        spread = sorted[sorted.size() / 2];
        std::vector<Sample> kept;
        for (size_t k = 0; k < samples.size(); ++k)
            if (off[k] <= 2.5 * spread) kept.push_back(samples[k]);
        samples.swap(kept);
    }
    if (spread > kFlat * apart) return false;
    front = normalize(looks - up * slope);
    return true;
}

// The tip of the nose: of the faces' corners between the eyes and near
// them (but the eyes'), the one farthest in front; false when none stands
// in front of the eyes' centres.
bool noseTip(const SourceModel& source, const FaceVotes& votes, Vec3 line, Vec3 front, Vec3 middle, double apart,
             Vec3& tip) {
    double best = 0.2 * apart;
    bool found = false;
    forEachVotingFace(source, votes, kNoseVote, [&](const Vec3 (&corner)[3]) {
        for (const Vec3& c : corner) {
            const Vec3 p = c - middle;
            if (std::fabs(dot(p, line)) > 0.35 * apart || length(p) > 1.5 * apart) continue;
            if (dot(p, front) > best) {
                best = dot(p, front);
                tip = p;
                found = true;
            }
        }
    });
    return found;
}

// Up across the eye line and the front: which of its two senses, from the
// face first. The eyes' side markers with the front say it outright unless
// the nose says otherwise (a mirrored source names its sides the wrong way
// round); else the nose lies below the eyes; else a body below them; else
// the source's convention, else its nearest axis taken positive.
Choice eyeUp(const SourceModel& source, const EyeParts& eyes, const FaceVotes& votes, Vec3 candidate, Vec3 front,
             Vec3 middle, double apart, ConvertResult& result) {
    const Vec3 line = normalize(eyes.eye[1].centre - eyes.eye[0].centre);
    int byNose = 0;
    Vec3 tip;
    if (noseTip(source, votes, line, front, middle, apart, tip) && std::fabs(dot(tip, candidate)) > 0.1 * apart)
        byNose = dot(tip, candidate) < 0 ? 1 : -1;
    if (eyes.eye[0].side * eyes.eye[1].side < 0) {
        // The subject's left eye is on the viewer's right: up = front x (right eye to left eye).
        const Vec3 leftward = eyes.eye[0].side < 0 ? eyes.eye[0].centre - eyes.eye[1].centre
                                                   : eyes.eye[1].centre - eyes.eye[0].centre;
        const int byNames = dot(cross(front, leftward), candidate) > 0 ? 1 : -1;
        if (byNose == 0 || byNose == byNames) return {candidate * byNames, "the eyes' left and right names"};
        result.warnings.push_back("the eyes' names mark left and right the other way round from the face (a "
                                  "mirrored source?); up is taken from the nose");
    }
    if (byNose) return {candidate * byNose, "the nose lies below the eyes"};
    Vec3 body;
    if (surfaceCentre(source, eyes, middle, HUGE_VAL, body) && std::fabs(dot(body - middle, candidate)) > 2 * apart)
        return {candidate * (dot(body - middle, candidate) < 0 ? 1 : -1), "the body lies below the eyes"};
    const Convention convention = conventionOf(source);
    if (convention.up.why != "as the source stands" && std::fabs(dot(candidate, convention.up.direction)) > 0.5)
        return {candidate * (dot(candidate, convention.up.direction) > 0 ? 1 : -1), convention.up.why};
    const AxisDirection axis = nearestAxis(candidate);
    return {candidate * axis.sign, "the source's +" + std::string(1, char('x' + axis.axis)) + " is nearest"};
}

// A front within `degrees` of an axis (across the eye line) is that axis.
Vec3 snapped(Vec3 front, Vec3 line, double degrees) {
    const Vec3 axis = normalize(across(vectorOf(nearestAxis(front)), line));
    return dot(axis, normalize(front)) > std::cos(degrees * kPi / 180) ? axis : front;
}

// Up and front by the eyes, where the options leave them open. False on an
// option that cannot be up or front of this face.
bool axesByEyes(const SourceModel& source, const ConvertOptions& options, const EyeParts& eyes, Choice& up,
                Choice& front, ConvertResult& result) {
    const Vec3 c0 = eyes.eye[0].centre, c1 = eyes.eye[1].centre;
    const Vec3 line = normalize(c1 - c0), middle = (c0 + c1) * 0.5;
    const double apart = length(c1 - c0);
    // An axis within 45 degrees of the eye line is no up or front of this face.
    for (auto [given, option, direction] : {std::tuple{options.up, "--up", up.direction},
                                            std::tuple{options.front, "--front", front.direction}})
        if (given.known() && std::fabs(dot(direction, line)) > std::cos(kPi / 4))
            return failWith(result, ConvertFault::badUsage,
                            std::string(option) + " " + nameOf(given) + " lies along the line between the eyes (" +
                                eyes.eye[0].found + " to " + eyes.eye[1].found +
                                "), which runs from one side of the face to the other; name an axis across it, or "
                                "leave " + option + " out");
    // The way the face looks, where the head around the eyes shows it: an
    // option that makes it up, or the back of the head, is refused.
    const FaceVotes votes = faceVotes(source, eyes, line, middle, apart);
    const Choice looks = eyeFront(source, eyes, votes, line, middle, apart);
    const bool faceShows = looks.why == kLooksOut || looks.why == kSitsOn;
    if (faceShows && options.up.known() && std::fabs(dot(looks.direction, up.direction)) > std::cos(kPi / 4))
        return failWith(result, ConvertFault::badUsage,
                        "--up " + nameOf(options.up) + " is the way the face looks (found from " + looks.why +
                            "), not its up; leave --up out, or name the file's own up with it");
    if (faceShows && options.front.known() && dot(looks.direction, front.direction) < -std::cos(kPi / 4))
        return failWith(result, ConvertFault::badUsage,
                        "--front " + nameOf(options.front) + " is the back of the head (found from " + looks.why +
                            "); leave --front out, or name the file's own front with it");
    // Sources are modelled facing along an axis: a front found within a
    // few degrees of one is taken to be that axis; the eyes' gaze alone is
    // a rougher guide than the face's plane.
    double snap = kSnapDegrees;
    if (!options.front.known()) {
        front = looks;
        Vec3 plane;
        if (faceShows) {
            // The face's surface below the eyes: up as the options or the
            // face give it for the gaze, its sense all that counts here.
            ConvertResult scratch;
            Vec3 rough = up.direction;
            if (!options.up.known()) {
                const Vec3 gaze = snapped(looks.direction, line, kSnapDegrees);
                const Vec3 candidate = cross(gaze, line);
                if (length(candidate) > 1e-6)
                    rough = eyeUp(source, eyes, votes, normalize(candidate), gaze, middle, apart, scratch).direction;
            }
            if (facePlane(source, votes, line, middle, apart, looks.direction, rough, plane)) {
                front = {plane, kFacePlane};
                snap = kFaceSnapDegrees;
            }
        }
        front.direction = snapped(front.direction, line, snap);
        if (options.up.known()) front.direction = across(front.direction, normalize(across(up.direction, line)));
    }
    if (!options.up.known()) {
        Vec3 candidate = cross(front.direction, line);
        if (!(length(candidate) > 1e-6)) candidate = cross(line, std::fabs(line.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
        up = eyeUp(source, eyes, votes, normalize(candidate), normalize(front.direction), middle, apart, result);
        // Eyes are seldom quite level; an up within a few degrees of an
        // axis across the front is that axis, so an upright source is not
        // rolled at all (a pitch stays as the front found it).
        const Vec3 axis = vectorOf(nearestAxis(up.direction));
        if (dot(axis, normalize(up.direction)) > std::cos(kSnapDegrees * kPi / 180) &&
            std::fabs(dot(axis, normalize(front.direction))) < std::sin(snap * kPi / 180))
            up.direction = axis;
    } else if (!options.front.known()) {
        up.direction = across(up.direction, line);
    }
    return true;
}

// Up and front by the source's settings or its format's convention, where
// the options leave them open.
void axesBySettings(const SourceModel& source, const ConvertOptions& options, Choice& up, Choice& front) {
    const Convention convention = conventionOf(source);
    if (!options.up.known()) up = convention.up;
    if (!options.front.known()) front = convention.front;
    if (std::fabs(dot(up.direction, front.direction)) > 0.5) {
        // The usual partner of the one that was asked for: Z-up sources face -y.
        if (options.front.known() && !options.up.known())
            up = {std::fabs(front.direction.y) > 0.5 ? Vec3{0, 0, 1} : Vec3{0, 1, 0}, "usual with that front"};
        else
            front = {std::fabs(up.direction.z) > 0.5 ? Vec3{0, -1, 0} : Vec3{0, 0, 1}, "usual with that up"};
    }
}

}  // namespace

bool orientModel(const SourceModel& source, const ConvertOptions& options, ModelPlacement placement, EyeParts& eyes,
                 Orientation& out, ConvertResult& result) {
    // The options name the file's own axes, before the importer's turn.
    Choice up, front;
    if (options.up.known()) up = {source.importTurn.apply(vectorOf(options.up)), "--up"};
    if (options.front.known()) front = {source.importTurn.apply(vectorOf(options.front)), "--front"};
    // --scale or --no-centre keep the source's place, and so its axes, unless
    // --up or --front turn it.
    const bool keepAxes = keepsSourcePlace(placement) && !options.up.known() && !options.front.known();
    if (keepAxes) {
        up = {{0, 1, 0}, "as the source stands: --scale or --no-centre keeps its place"};
        front = {{0, 0, 1}, "likewise"};
    } else if (eyes.found) {
        if (!axesByEyes(source, options, eyes, up, front, result)) return false;
    } else {
        axesBySettings(source, options, up, front);
    }
    out = Orientation{};
    out.up = normalize(up.direction);
    out.front = normalize(across(front.direction, out.up));
    out.right = cross(out.up, out.front);

    // Slot 0's pivot is on the viewer's right: the eye on that side.
    if (eyes.found && dot(eyes.eye[0].centre - eyes.eye[1].centre, out.right) < 0) {
        std::swap(eyes.eye[0], eyes.eye[1]);
        if (eyes.namedByOption)
            result.warnings.push_back("--eyes names " + eyes.eye[1].found + " first, but " + eyes.eye[0].found +
                                      " is the eye on the viewer's right (slot 0) once the head faces the camera");
    }
    // Named in the file's own axes, as --up and --front name them.
    const Rotation stored = source.importTurn.inverse();
    result.summary.push_back("up is the file's " + describe(stored.apply(out.up)) + " (" + up.why + "), front its " +
                             describe(stored.apply(out.front)) + " (" + front.why + ")");
    return true;
}
