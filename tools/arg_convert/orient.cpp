// Which way the source's up and front are. --up and --front decide where
// given. With two eyes, the line between them is left to right and the
// front is the side of the head they sit on; up is then across both, its
// sense from the source's up setting, from a body below the eyes, or from
// the source's nearest axis taken positive (Y-up and Z-up alike). Without
// eyes: the options, the source's settings, else the source's own axes.
#include <cmath>
#include <cstdio>

#include "tools/arg_convert/stages.h"

namespace {

constexpr double kSnapDegrees = 12;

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

// The area-weighted centre of the faces that are not the eyes, those
// within `radius` of `around` only; false when there are none.
bool surfaceCentre(const SourceModel& source, const EyeParts& eyes, Vec3 around, double radius, Vec3& out) {
    Vec3 sum;
    double area = 0;
    for (const SourceMesh& mesh : source.meshes) {
        if (eyes.found && (mesh.material == eyes.eye[0].material || mesh.material == eyes.eye[1].material)) continue;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            Vec3 corner[3];
            for (int k = 0; k < 3; ++k) {
                const float* p = mesh.vertices[mesh.indices[t + size_t(k)]].position;
                corner[k] = {p[0], p[1], p[2]};
            }
            const Vec3 centre = (corner[0] + corner[1] + corner[2]) * (1.0 / 3);
            if (length(centre - around) > radius) continue;
            const double a = length(cross(corner[1] - corner[0], corner[2] - corner[0])) / 2;
            sum = sum + centre * a;
            area += a;
        }
    }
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
bool openFront(const SourceModel& source, const EyeParts& eyes, Vec3 line, double apart, Vec3& front) {
    constexpr int kRays = 72;
    const Vec3 side = normalize(cross(line, std::fabs(line.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}));
    const Vec3 other = cross(line, side);
    Vec3 rays[kRays];
    for (int r = 0; r < kRays; ++r) {
        const double angle = 2 * kPi * r / kRays;
        rays[r] = side * std::cos(angle) + other * std::sin(angle);
    }
    bool blocked[kEyeCount][kRays] = {};
    for (const SourceMesh& mesh : source.meshes) {
        if (mesh.material == eyes.eye[0].material || mesh.material == eyes.eye[1].material) continue;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            Vec3 corner[3];
            for (int k = 0; k < 3; ++k) {
                const float* p = mesh.vertices[mesh.indices[t + size_t(k)]].position;
                corner[k] = {p[0], p[1], p[2]};
            }
            const Vec3 e1 = corner[1] - corner[0], e2 = corner[2] - corner[0];
            for (int k = 0; k < kEyeCount; ++k) {
                const EyePart& eye = eyes.eye[k];
                const Vec3 s = eye.centre - corner[0];
                const Vec3 q = cross(s, e1);
                for (int r = 0; r < kRays; ++r) {
                    if (blocked[k][r]) continue;
                    const Vec3 p = cross(rays[r], e2);
                    const double det = dot(e1, p);
                    if (std::fabs(det) < 1e-30) continue;
                    const double u = dot(s, p) / det, v = dot(rays[r], q) / det;
                    if (u < 0 || v < 0 || u + v > 1) continue;
                    const double distance = dot(e2, q) / det;
                    if (distance > 1.05 * eye.radius && distance < 4 * apart) blocked[k][r] = true;
                }
            }
        }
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

struct Choice {
    Vec3 direction;
    std::string why;
};

// The front with two eyes: where they look out of the head, else away from
// the head's surface around them, else the way their caps face, else the
// source's setting or +z.
Choice eyeFront(const SourceModel& source, const EyeParts& eyes, Vec3 line, Vec3 middle, double apart) {
    Vec3 open;
    if (openFront(source, eyes, line, apart, open)) return {open, "the way the eyes look out of the head"};
    Vec3 around;
    if (surfaceCentre(source, eyes, middle, 1.5 * apart, around)) {
        const Vec3 behind = across(around - middle, line);
        if (length(behind) > 0.02 * apart) return {normalize(-behind), "the side of the head the eyes sit on"};
    }
    Vec3 caps;
    for (const EyePart& eye : eyes.eye) caps = caps + across(cornerMean(source, eye.material) - eye.centre, line);
    if (length(caps) > 0.2 * (eyes.eye[0].radius + eyes.eye[1].radius))
        return {normalize(caps), "the way the eyes' caps face"};
    if (source.metadataFront.known()) return {vectorOf(source.metadataFront), "the source's front-axis setting"};
    return {{0, 0, 1}, "as the source stands"};
}

// Up across the eye line and the front: which of its two senses.
Choice eyeUp(const SourceModel& source, const EyeParts& eyes, Vec3 candidate, Vec3 middle, double apart) {
    if (source.metadataUp.known() && std::fabs(dot(candidate, vectorOf(source.metadataUp))) > 0.5)
        return {candidate * (dot(candidate, vectorOf(source.metadataUp)) > 0 ? 1 : -1),
                "the source's up-axis setting"};
    Vec3 body;
    if (surfaceCentre(source, eyes, middle, HUGE_VAL, body) && std::fabs(dot(body - middle, candidate)) > 2 * apart)
        return {candidate * (dot(body - middle, candidate) < 0 ? 1 : -1), "the body lies below the eyes"};
    const AxisDirection axis = nearestAxis(candidate);
    return {candidate * axis.sign, "the source's +" + std::string(1, char('x' + axis.axis)) + " is nearest"};
}

// Up and front by the eyes, where the options leave them open.
void axesByEyes(const SourceModel& source, const ConvertOptions& options, const EyeParts& eyes, Choice& up,
                Choice& front) {
    const Vec3 c0 = eyes.eye[0].centre, c1 = eyes.eye[1].centre;
    const Vec3 line = normalize(c1 - c0), middle = (c0 + c1) * 0.5;
    const double apart = length(c1 - c0);
    if (!options.front.known()) {
        front = eyeFront(source, eyes, line, middle, apart);
        // Sources are modelled facing along an axis: a front found
        // within a few degrees of one is taken to be that axis.
        const Vec3 axis = normalize(across(vectorOf(nearestAxis(front.direction)), line));
        if (dot(axis, front.direction) > std::cos(kSnapDegrees * kPi / 180)) front.direction = axis;
        if (options.up.known()) front.direction = across(front.direction, normalize(across(up.direction, line)));
    }
    if (!options.up.known()) {
        Vec3 candidate = cross(front.direction, line);
        if (!(length(candidate) > 1e-6)) candidate = cross(line, std::fabs(line.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
        up = eyeUp(source, eyes, normalize(candidate), middle, apart);
        // Eyes are seldom quite level; an up within a few degrees of an
        // axis is that axis, so an upright source is not turned at all.
        const Vec3 axis = vectorOf(nearestAxis(up.direction));
        if (dot(axis, normalize(up.direction)) > std::cos(kSnapDegrees * kPi / 180)) up.direction = axis;
    } else if (!options.front.known()) {
        up.direction = across(up.direction, line);
    }
}

// Up and front by the source's settings, where the options leave them open.
void axesBySettings(const SourceModel& source, const ConvertOptions& options, Choice& up, Choice& front) {
    if (!options.up.known())
        up = source.metadataUp.known() ? Choice{vectorOf(source.metadataUp), "the source's up-axis setting"}
                                       : Choice{{0, 1, 0}, "as the source stands"};
    if (!options.front.known())
        front = source.metadataFront.known()
                    ? Choice{vectorOf(source.metadataFront), "the source's front-axis setting"}
                    : Choice{{0, 0, 1}, "as the source stands"};
    if (std::fabs(dot(up.direction, front.direction)) > 0.5) {
        // The usual partner of the one that was asked for: Z-up sources face -y.
        if (options.front.known() && !options.up.known())
            up = {std::fabs(front.direction.y) > 0.5 ? Vec3{0, 0, 1} : Vec3{0, 1, 0}, "usual with that front"};
        else
            front = {std::fabs(up.direction.z) > 0.5 ? Vec3{0, -1, 0} : Vec3{0, 0, 1}, "usual with that up"};
    }
}

}  // namespace

Orientation orientModel(SourceModel& source, const ConvertOptions& options, EyeParts& eyes,
                        ConvertResult& result) {
    Choice up, front;
    if (options.up.known()) up = {vectorOf(options.up), "--up"};
    if (options.front.known()) front = {vectorOf(options.front), "--front"};
    // --scale or --no-centre keep the source's place, and so its axes, unless
    // --up or --front turn it.
    const bool keepAxes = (options.haveScale || !options.centre) && !options.up.known() && !options.front.known();
    if (keepAxes) {
        up = {{0, 1, 0}, "as the source stands: --scale or --no-centre keeps its place"};
        front = {{0, 0, 1}, "likewise"};
    } else if (eyes.found) {
        axesByEyes(source, options, eyes, up, front);
    } else {
        axesBySettings(source, options, up, front);
    }
    Orientation out;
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
    // In slot order now: a copied material is named by its slot.
    for (int k = 0; k < kEyeCount; ++k)
        if (!eyes.eye[k].copyOf.empty())
            source.materials[size_t(eyes.eye[k].material)].name = eyes.eye[k].copyOf + " " + std::to_string(k);
    result.summary.push_back("up is the source's " + describe(out.up) + " (" + up.why + "), front its " +
                             describe(out.front) + " (" + front.why + ")");
    return out;
}
