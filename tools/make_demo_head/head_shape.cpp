#include "tools/make_demo_head/head_shape.h"

#include <cmath>

namespace {

double ellipsoid(Vec3 p, Vec3 radii) {
    double k0 = length(p / radii);
    double k1 = length(p / mul(radii, radii));
    if (k1 < 1e-12) return -std::min(radii.x, std::min(radii.y, radii.z));
    return k0 * (k0 - 1.0) / k1;
}

// A capsule whose radius runs from ra at a to rb at b.
double taperedCapsule(Vec3 p, Vec3 a, Vec3 b, double ra, double rb) {
    Vec3 ab = b - a;
    double t = clamp01(dot(p - a, ab) / dot(ab, ab));
    return length(p - (a + ab * t)) - mix(ra, rb, t);
}

double smoothUnion(double a, double b, double k) {
    double h = std::max(k - std::fabs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k * 0.25;
}
double smoothCut(double a, double b, double k) { return -smoothUnion(-a, b, k); }
double smoothMin(double a, double b, double k) { return smoothUnion(a, b, k); }

Vec3 mirrored(Vec3 q) { return {std::fabs(q.x), q.y, q.z}; }

// Hair line height (y) by the angle around the head from the front, degrees.
struct HairPoint {
    double angle, height;
};
constexpr HairPoint kHairLine[] = {
    {0, 93},   {20, 91},   {38, 84},   {55, 72},   {66, 58},   {72, 30},  {77, 18},
    {82, 30},  {88, 52},   {100, 55},  {110, 48},  {118, 18},  {135, -8}, {160, -28},
    {180, -34},
};

double hairLineAt(double angle) {
    angle = std::fabs(angle);
    for (size_t i = 1; i < sizeof kHairLine / sizeof kHairLine[0]; ++i) {
        if (angle <= kHairLine[i].angle) {
            const HairPoint& a = kHairLine[i - 1];
            const HairPoint& b = kHairLine[i];
            double t = (angle - a.angle) / (b.angle - a.angle);
            t = t * t * (3 - 2 * t);
            return mix(a.height, b.height, t);
        }
    }
    return kHairLine[sizeof kHairLine / sizeof kHairLine[0] - 1].height;
}

// The opening of one eye, in degrees of azimuth (positive towards the outer
// corner) and elevation seen from the eye's centre: a lens between two
// circular arcs through the corners, the upper lid's and the lower lid's.
constexpr double kNasalCornerAzimuth = -58, kNasalCornerElevation = -4;
constexpr double kOuterCornerAzimuth = 66, kOuterCornerElevation = 3;
constexpr double kUpperLidRise = 20;  // height of the upper arc over the corners' chord
constexpr double kLowerLidDrop = 18;

struct Arc {
    double x, y, radius;
};

// The circle through both corners whose arc stands `rise` off their chord
// (towards +elevation for a positive rise).
Arc lidArc(double rise) {
    double dx = kOuterCornerAzimuth - kNasalCornerAzimuth, dy = kOuterCornerElevation - kNasalCornerElevation;
    double chord = std::sqrt(dx * dx + dy * dy);
    double sagitta = std::fabs(rise);
    double radius = (chord * chord / 4 + sagitta * sagitta) / (2 * sagitta);
    double nx = -dy / chord, ny = dx / chord;  // normal towards +elevation
    double side = rise > 0 ? 1 : -1;
    double mx = (kNasalCornerAzimuth + kOuterCornerAzimuth) / 2, my = (kNasalCornerElevation + kOuterCornerElevation) / 2;
    return {mx - nx * side * (radius - sagitta), my - ny * side * (radius - sagitta), radius};
}

const Arc kUpperArc = lidArc(kUpperLidRise);
const Arc kLowerArc = lidArc(-kLowerLidDrop);

constexpr double kUpperLidSlope = 0.34;  // model units of height per degree of margin, at the edge
constexpr double kLowerLidSlope = 0.26;
constexpr double kLidRise = 7.5;  // how far above the eyeball the lids level off

}  // namespace

HeadShape::HeadShape(Vec3 eyeCentre0, Vec3 eyeCentre1, Vec3 camera) {
    midline_ = (eyeCentre0.x + eyeCentre1.x) * 0.5;
    centre_ = {midline_, 25, -12};
    Vec3 centres[2] = {eyeCentre0, eyeCentre1};
    for (int i = 0; i < 2; ++i) {
        EyeFrame& e = eyes_[i];
        e.centre = centres[i];
        e.forward = normalize(camera - e.centre);
        e.up = normalize(Vec3{0, 1, 0} - e.forward * e.forward.y);
        e.right = cross(e.up, e.forward);
        e.temporalSign = e.centre.x > midline_ ? 1.0 : -1.0;
    }
}

double HeadShape::baseDistance(Vec3 p) const {
    Vec3 q = local(p);
    Vec3 m = mirrored(q);

    double d = ellipsoid(q - Vec3{0, 52, -32}, {80, 100, 95});
    // The jaw narrows towards the chin.
    double taper = mix(0.9, 1.0, smoothstep(-86, -5, q.y));
    Vec3 jaw = q - Vec3{0, -10, -10};
    jaw.x /= taper;
    d = smoothUnion(d, ellipsoid(jaw, {73, 72, 66}) * taper, 28);
    d = smoothUnion(d, ellipsoid(q - Vec3{0, -69, 30}, {26, 13, 18}), 18);
    d = smoothUnion(d, ellipsoid(q - Vec3{0, -35, 30}, {31, 23, 27}), 14);
    d = smoothUnion(d, ellipsoid(m - Vec3{38, 0, 28}, {22, 18, 20}), 16);
    // The outer rims of the eye sockets.
    d = smoothUnion(d, ellipsoid(m - Vec3{47, 27, 28}, {18, 22, 22}), 14);
    d = smoothUnion(d, ellipsoid(m - Vec3{31, 46, 48}, {25, 9, 15}), 12);
    // Nose: bridge, tip and the wings beside the nostrils.
    d = smoothUnion(d, taperedCapsule(q, {0, 44, 50}, {0, -5, 72}, 9.0, 7.5), 14);
    d = smoothUnion(d, ellipsoid(q - Vec3{0, -8, 72}, {8.5, 7.5, 8}), 5);
    d = smoothUnion(d, ellipsoid(m - Vec3{8.5, -11.5, 63}, {6.5, 5.5, 7}), 5);
    // Lips, and the line where they meet.
    d = smoothUnion(d, ellipsoid(q - Vec3{0, -34.5, 54.5}, {16, 4.5, 6}), 5);
    d = smoothUnion(d, ellipsoid(q - Vec3{0, -43.5, 53.5}, {14, 5.5, 6.5}), 5);
    d = smoothCut(d, ellipsoid(q - Vec3{0, -39, 59}, {16, 0.7, 7}), 1.5);
    // Neck, down into the shoulders.
    double neck = std::sqrt(q.x * q.x / (57.0 * 57.0) + (q.z + 30) * (q.z + 30) / (50.0 * 50.0)) * 53 - 53;
    neck = std::max(neck, std::max(-330 - q.y, q.y + 10));
    return smoothUnion(d, neck, 22);
}

double HeadShape::distance(Vec3 p) const {
    double d = baseDistance(p);
    double lids = 1e9;
    for (int i = 0; i < 2; ++i) {
        const EyeFrame& e = eyes_[i];
        Vec3 offset = p - e.centre;
        double r = length(offset);
        if (r > kEyeRadius + 40) continue;
        // Nothing of the face may stand in front of the opening as the
        // camera sees it (along -z in this frame): the face is cut away
        // along the line of sight over the opening.
        double across2 = offset.x * offset.x + offset.y * offset.y;
        if (across2 < kEyeRadius * kEyeRadius) {
            Vec3 front = {p.x, p.y, e.centre.z + std::sqrt(kEyeRadius * kEyeRadius - across2)};
            double ahead = p.z - front.z;
            if (ahead > -1) {
                double margin = openingMargin(i, normalize(front - e.centre));
                d += 30 * smoothstep(-6, 0, margin) * (1 - smoothstep(20, 35, ahead));
            }
        }
        if (r > kEyeRadius + 24) continue;
        // The lids: a smooth shell that slopes into the eyeball along the
        // opening's edge, so that its crossing with the eyeball is the edge.
        Vec3 dir = r > 1e-9 ? offset * (1 / r) : e.forward;
        lids = std::min(lids, r - (kEyeRadius + lidHeight(i, dir, openingMargin(i, dir))));
    }
    return smoothUnion(d, lids, 6);
}

double HeadShape::lidHeight(int eyeIndex, Vec3 dir, double margin) const {
    double upperShare = smoothstep(-0.2, 0.2, dot(dir, eyes_[eyeIndex].up));
    double slope = mix(kLowerLidSlope, kUpperLidSlope, upperShare);
    if (margin > 0) return -slope * std::min(12.0, margin);
    // Out of the eyeball at the edge, levelling off, and sinking back well
    // away from the opening so as not to bulge the face.
    return kLidRise * (1 - std::exp(slope * margin / kLidRise)) - 0.4 * std::max(0.0, -margin - 28);
}

double HeadShape::openingMargin(int eyeIndex, Vec3 dir) const {
    const EyeFrame& e = eyes_[eyeIndex];
    double azimuth = degrees(std::atan2(dot(dir, e.right), dot(dir, e.forward))) * e.temporalSign;
    double elevation = degrees(std::asin(std::max(-1.0, std::min(1.0, dot(dir, e.up)))));
    auto inside = [&](const Arc& arc) {
        return arc.radius - std::sqrt((azimuth - arc.x) * (azimuth - arc.x) + (elevation - arc.y) * (elevation - arc.y));
    };
    return smoothMin(inside(kUpperArc), inside(kLowerArc), 6);
}

void HeadShape::lidEdges(int eyeIndex, double across, double& azimuth, double& upper, double& lower) const {
    double a = mix(kNasalCornerAzimuth, kOuterCornerAzimuth, (across + 1) * 0.5);
    auto height = [&](const Arc& arc) {
        double dx = a - arc.x;
        return std::sqrt(std::max(0.0, arc.radius * arc.radius - dx * dx));
    };
    upper = kUpperArc.y + height(kUpperArc);
    lower = kLowerArc.y - height(kLowerArc);
    azimuth = a * eyes_[eyeIndex].temporalSign;
}

Vec3 HeadShape::surfaceAlong(Vec3 direction) const { return outermostAlong(centre_, direction, 380); }

Vec3 HeadShape::outermostAlong(Vec3 origin, Vec3 direction, double start) const {
    // March in from `start`, then halve the last step.
    double r = start;
    double d = distance(origin + direction * r);
    while (r > 0 && d > 0.02) {
        double step = std::max(d * 0.7, 0.05);
        double next = r - step;
        double dn = distance(origin + direction * next);
        if (dn < 0) {
            double lo = next, hi = r;
            for (int i = 0; i < 24; ++i) {
                double mid = (lo + hi) * 0.5;
                (distance(origin + direction * mid) < 0 ? lo : hi) = mid;
            }
            return origin + direction * ((lo + hi) * 0.5);
        }
        r = next;
        d = dn;
    }
    return origin + direction * std::max(r, 0.0);
}

Vec3 HeadShape::gradient(Vec3 p) const {
    const double h = 0.05;
    return normalize({distance(p + Vec3{h, 0, 0}) - distance(p - Vec3{h, 0, 0}),
                      distance(p + Vec3{0, h, 0}) - distance(p - Vec3{0, h, 0}),
                      distance(p + Vec3{0, 0, h}) - distance(p - Vec3{0, 0, h})});
}

double HeadShape::hairDepth(Vec3 p) const {
    Vec3 q = local(p);
    double angle = degrees(std::atan2(q.x, q.z + 30));
    // Parted on one side: the fringe sweeps down towards the other.
    double sweep = 12 * std::exp(-(angle - 26) * (angle - 26) / 250) - 7 * std::exp(-(angle + 12) * (angle + 12) / 500);
    return q.y - hairLineAt(angle) - sweep;
}

// The mouth line's height across the face, the lip outlines from it.
double mouthLineAt(double x) { return -39 + 0.004 * x * x; }
double upperLipHeight(double x) {
    double w = std::max(0.0, 1 - x * x / (16.5 * 16.5));
    // A bow: a dip at the middle between two peaks.
    return 6.2 * std::pow(w, 0.55) - 1.4 * std::exp(-x * x / 9) + 0.8 * std::exp(-(std::fabs(x) - 5) * (std::fabs(x) - 5) / 8);
}
double lowerLipHeight(double x) {
    double w = std::max(0.0, 1 - x * x / (14.5 * 14.5));
    return 7.2 * std::pow(w, 0.6);
}

double HeadShape::lipWeight(Vec3 p) const {
    Vec3 q = local(p);
    if (q.z < 40) return 0;
    double line = mouthLineAt(q.x);
    double up = q.y - line, height = up > 0 ? upperLipHeight(q.x) : lowerLipHeight(q.x);
    double inside = height - std::fabs(up);
    return smoothstep(0.0, 1.0, inside);
}

double HeadShape::mouthLine(Vec3 p) const {
    Vec3 q = local(p);
    if (q.z < 40) return 0;
    double width = 1 - smoothstep(13, 17.5, std::fabs(q.x));
    return width * (1 - smoothstep(0.3, 1.4, std::fabs(q.y - mouthLineAt(q.x))));
}

double HeadShape::browWeight(Vec3 p, double& along) const {
    Vec3 q = local(p);
    Vec3 m = mirrored(q);
    if (m.z < 20) return 0;
    // An arch over each eye, thick on the nose side and thin at the tail.
    double t = (m.x - 12) / 40;  // 0 at the inner end, 1 at the tail
    along = t;
    if (t < -0.05 || t > 1.05) return 0;
    double centreY = 48 + 4.5 * std::sin(kPi * std::min(1.0, t * 1.15)) - 2 * t;
    double halfHeight = mix(4.2, 1.6, clamp01(t));
    double ends = smoothstep(-0.05, 0.06, t) * (1 - smoothstep(0.92, 1.05, t));
    return ends * (1 - smoothstep(halfHeight * 0.6, halfHeight, std::fabs(m.y - centreY)));
}

double HeadShape::nostrilShade(Vec3 p) const {
    Vec3 m = mirrored(local(p));
    double d = length(mul(m - Vec3{5.2, -14.5, 66}, {1 / 3.6, 1 / 2.0, 1 / 4.0}));
    return 1 - smoothstep(0.6, 1.2, d);
}

double HeadShape::cheekWeight(Vec3 p) const {
    Vec3 m = mirrored(local(p));
    double d = length(mul(m - Vec3{42, -8, 45}, {1 / 20.0, 1 / 15.0, 1 / 25.0}));
    return 1 - smoothstep(0.0, 1.0, d);
}
