// The demo head as a smooth solid: a signed distance (negative inside) made
// of blended ellipsoids, with lids that open over the two eyeballs. All in the
// head's upright frame: the face looks along +z towards the camera, which
// looks back along -z, y is up, units as the model's.
#pragma once

#include "model/vec3.h"

constexpr double kEyeRadius = 14.0;

struct EyeFrame {
    Vec3 centre;         // the eye's pivot
    Vec3 forward;        // where it looks at rest
    Vec3 up, right;      // completing the frame
    double temporalSign; // +1 when the outer corner lies towards +x
};

class HeadShape {
public:
    // The eyes' centres (their pivots) and the camera, in this frame. The face
    // is centred between the eyes, and each eye looks at the camera at rest.
    HeadShape(Vec3 eyeCentre0, Vec3 eyeCentre1, Vec3 camera);

    double distance(Vec3 p) const;
    // The outermost surface point along the ray from the centre in `direction`.
    Vec3 surfaceAlong(Vec3 direction) const;
    // The outermost surface point on the ray from `origin` within `start` of it.
    Vec3 outermostAlong(Vec3 origin, Vec3 direction, double start) const;
    Vec3 gradient(Vec3 p) const;

    const EyeFrame& eye(int i) const { return eyes_[i]; }
    Vec3 centre() const { return centre_; }
    double midline() const { return midline_; }

    // Angular margin of a direction from the eye centre inside the lid
    // opening, in degrees: positive inside, negative outside.
    double openingMargin(int eyeIndex, Vec3 direction) const;
    // The lids' edge above and below, in degrees of elevation at `across`
    // (-1 nasal corner .. +1 outer corner); also the horizontal angle there.
    void lidEdges(int eyeIndex, double across, double& azimuth, double& upper, double& lower) const;

    // Height of the lids over the eyeball in a direction from its centre,
    // whose opening margin is `margin`.
    double lidHeight(int eyeIndex, Vec3 dir, double margin) const;

    // How far a surface point lies inside the hair line (negative outside).
    double hairDepth(Vec3 p) const;
    // 0..1 weights of painted features at a surface point.
    double lipWeight(Vec3 p) const;
    double mouthLine(Vec3 p) const;
    double browWeight(Vec3 p, double& along) const;
    double nostrilShade(Vec3 p) const;
    double cheekWeight(Vec3 p) const;

private:
    double baseDistance(Vec3 p) const;
    Vec3 local(Vec3 p) const { return {p.x - midline_, p.y, p.z}; }

    EyeFrame eyes_[2];
    Vec3 centre_;
    double midline_;
};
