// Placing the model for the viewer, decided once: upright and with the eyes
// on their pivots, or upright, centred and scaled for the fixed camera.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include "tools/arg_convert/names.h"
#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/topology.h"

namespace {

// Every position through `place` and every normal through `turn`.
void transform(SourceModel& source, const std::function<Vec3(const SourceMesh&, Vec3)>& place,
               const std::function<Vec3(const SourceMesh&, Vec3)>& turn) {
    for (SourceMesh& mesh : source.meshes)
        for (SourceVertex& v : mesh.vertices) {
            const Vec3 p = place(mesh, {v.position[0], v.position[1], v.position[2]});
            const Vec3 n = turn(mesh, {v.normal[0], v.normal[1], v.normal[2]});
            v.position[0] = float(p.x), v.position[1] = float(p.y), v.position[2] = float(p.z);
            v.normal[0] = float(n.x), v.normal[1] = float(n.y), v.normal[2] = float(n.z);
        }
}

std::string point(Vec3 p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.6g, %.6g, %.6g)", p.x, p.y, p.z);
    return text;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The summary's line on eye k: where it was in the source and where it is now.
std::string eyeLine(const SourceModel& source, int k, const EyePart& eye, Vec3 now, double radius) {
    return "eye " + std::to_string(k) + (k == 0 ? " (viewer's right): " : " (viewer's left): ") +
           inQuotes(source.materials[size_t(eye.material)].name) + " from " + eye.found + ", centre " +
           point(eye.centre) + " radius " + number(eye.radius) + " in the source (" +
           (eye.spherical ? "fitted sphere" : "its box, not a sphere") + "), now " + point(now) + " radius " +
           number(radius) + ", " + number(length(now - pivotOf(kEyePivots[k]))) + " from its pivot";
}

// Moves, turns and scales the model so that the eyes' centres land on the
// pivots, upright and leaned back by the camera's tilt about the eye line
// so that the face looks at the camera at rest; returns the scale.
double placeOnEyes(SourceModel& source, const Orientation& orientation, const EyeParts& eyes,
                   ConvertResult& result) {
    // In the upright source, the eye line (slot 0 to slot 1) and up across it.
    const Vec3 from[kEyeCount] = {orientation.toUpright(eyes.eye[0].centre), orientation.toUpright(eyes.eye[1].centre)};
    const Vec3 line = normalize(from[1] - from[0]);
    const Vec3 up = normalize(Vec3{0, 1, 0} - line * line.y);
    const Vec3 ahead = cross(line, up);
    // The same on the pivots' line, leaned back about it by the camera's
    // tilt so that the face looks at the camera at rest.
    const Vec3 to[kEyeCount] = {pivotOf(kEyePivots[0]), pivotOf(kEyePivots[1])};
    const Vec3 pivotLine = normalize(to[1] - to[0]);
    const Vec3 pivotUp = rotate(normalize(Vec3{0, 1, 0} - pivotLine * pivotLine.y), -pivotLine, -kHeadTilt);
    const Vec3 pivotAhead = cross(pivotLine, pivotUp);
    const double scale = length(to[1] - to[0]) / length(from[1] - from[0]);
    auto turn = [&](Vec3 v) {
        const Vec3 w = orientation.toUpright(v);
        return pivotLine * dot(w, line) + pivotUp * dot(w, up) + pivotAhead * dot(w, ahead);
    };
    const Vec3 start = eyes.eye[0].centre;
    auto place = [&](Vec3 p) { return to[0] + turn(p - start) * scale; };
    transform(source, [&](const SourceMesh&, Vec3 p) { return place(p); },
              [&](const SourceMesh&, Vec3 n) { return turn(n); });

    char fitLine[160];
    std::snprintf(fitLine, sizeof fitLine,
                  "fit: scaled by %.6g, turned and moved so that the eyes' centres lie on their pivots, leaning back "
                  "%g degrees about the eye line",
                  scale, kHeadTilt);
    result.summary.push_back(fitLine);
    // The viewer turns each eye by its fixed tilt before anything else: the
    // eye is turned back by as much, so that at rest it looks where it did.
    Placement untilt[kEyeCount];
    for (int k = 0; k < kEyeCount; ++k) {
        const int material = eyes.eye[k].material;
        untilt[k] = eyeInHead(kEyePivots[k], 0, 0).inverse();
        transform(
            source, [&](const SourceMesh& mesh, Vec3 p) { return mesh.material == material ? untilt[k].place(p) : p; },
            [&](const SourceMesh& mesh, Vec3 n) { return mesh.material == material ? untilt[k].turn(n) : n; });
    }
    for (int k = 0; k < kEyeCount; ++k) {
        const EyePart& eye = eyes.eye[k];
        result.summary.push_back(eyeLine(source, k, eye, untilt[k].place(place(eye.centre)), eye.radius * scale));
    }
    return scale;
}

void turnUpright(SourceModel& source, const Orientation& orientation) {
    auto upright = [&](const SourceMesh&, Vec3 v) { return orientation.toUpright(v); };
    transform(source, upright, upright);
}

// Centres the faces' box on the origin (unless --no-centre) and scales it
// so that its largest side is kTargetSize (or by --scale); returns the scale.
double centreAndScale(SourceModel& source, const ConvertOptions& options) {
    float low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = std::numeric_limits<float>::infinity();
        high[c] = -low[c];
    }
    forEachUsedVertex(
        source.meshes, [](const SourceMesh&) { return true; },
        [&](const SourceMesh&, const SourceVertex& v) {
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], v.position[c]);
                high[c] = std::max(high[c], v.position[c]);
            }
        });
    double centre[3] = {0, 0, 0};
    double extent = 0;
    for (int c = 0; c < 3; ++c) {
        if (options.centre) centre[c] = (double(low[c]) + double(high[c])) / 2;
        extent = std::max(extent, double(high[c]) - double(low[c]));
    }
    const double scale = options.haveScale ? options.scale : extent > 0 ? kTargetSize / extent : 1.0;
    for (SourceMesh& mesh : source.meshes)
        for (SourceVertex& v : mesh.vertices)
            for (int c = 0; c < 3; ++c) v.position[c] = float((v.position[c] - centre[c]) * scale);
    return scale;
}

}  // namespace

double placeModel(SourceModel& source, const ConvertOptions& options, ModelPlacement placement,
                  const Orientation& orientation, const EyeParts& eyes, ConvertResult& result) {
    if (placement == ModelPlacement::onEyePivots) return placeOnEyes(source, orientation, eyes, result);
    if (eyes.found)
        result.summary.push_back("eyes: not fitted to the pivots, as --scale or --no-centre keeps the source's place");
    turnUpright(source, orientation);
    return centreAndScale(source, options);
}
