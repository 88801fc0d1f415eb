/*
 * Works out the poses of head and eyes as rotations and offsets; in each product the right-hand
 * rotation acts first, so an eye is tilted, then pitched, then yawed.
 */
#include "model/view_pose.h"

#include <cmath>

double viewHalfHeightAt(double distance) { return distance * std::tan(kFieldOfView / 2 * M_PI / 180); }

Placement Placement::inverse() const {
    Placement back;
    back.rotation = rotation.inverse();
    // Solving p = R v + t for v gives R⁻¹p - R⁻¹t, so the offset is turned back as well as
    // negated.
    back.offset = -back.rotation.apply(offset);
    return back;
}

Rotation cameraTilt() { return Rotation::about(kHeadTilt, kPitchAxis); }

Rotation headTurn(double yaw, double pitch) {
    return Rotation::about(-yaw, kYawAxis) * Rotation::about(-pitch, kPitchAxis);
}

Rotation eyeTilt(const EyePivot& eye) { return Rotation::about(eye.tilt, kEyeTiltAxis); }

Rotation eyeTurn(const EyePivot& eye, double yaw, double pitch) {
    return Rotation::about(eyeYawFor(yaw), kYawAxis) * Rotation::about(eyePitchFor(pitch), kPitchAxis) *
           eyeTilt(eye);
}

Placement eyeInHead(const EyePivot& eye, double yaw, double pitch) {
    Placement placement;
    placement.rotation = eyeTurn(eye, yaw, pitch);
    // Keeps the pivot p in place: R p + (p - R p) = p.
    placement.offset = pivotOf(eye) - placement.rotation.apply(pivotOf(eye));
    return placement;
}
