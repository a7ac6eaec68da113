#pragma once
#include <cstdint>
#include <string>

#include "core/Types.h"

class Machine;

// The link to the vision program.
class CVisionSystem {
public:
    explicit CVisionSystem(Machine& m) : m(m) {}

    // Turns the offset (Icc_x, Icc_y) in place from the camera's to the gantry's orientation for
    // a place of rotation rot_1 (turns); Icc_r is left as it is.
    void VisionTransform(double& Icc_x, double& Icc_y, double& Icc_r, double rot_1);
    // One find and its verdict: "PASS" with the status and the offsets from the reference
    // written, or "" with all four left as passed in.
    std::string VisionInspection(vbool& Icc_status, double& Icc_x, double& Icc_y, double& Icc_r, double rot_1);

    // Rotation of the camera against the gantry, turns.
    double ThetaOffset() const { return ThetaOffset_; }
    void set_ThetaOffset(double v) { ThetaOffset_ = v; }

private:
    Machine& m;
    double ThetaOffset_ = 0.0;
};
