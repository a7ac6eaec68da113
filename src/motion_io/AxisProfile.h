#pragma once
#include <cmath>

// One axis's trapezoid (or triangle) over a distance, in inches and seconds.
struct AxisProfile {
    double d = 0, v = 0, A = 0, G = 0, t_acc = 0, t_const = 0, T = 0;
};

inline AxisProfile axis_profile(double distance, double velocity, double acceleration) {
    AxisProfile p;
    p.d = distance;
    p.v = velocity;
    p.A = acceleration;
    p.G = p.v * p.v * 0.5 / p.A;
    const double H = p.d - 2 * p.G;
    if (H >= 0) {
        p.t_acc = p.v / p.A;
        p.t_const = H / p.v;
    } else {
        p.t_acc = std::sqrt(p.d / p.A);
        p.t_const = 0;
        p.G = p.d * 0.5;
    }
    p.T = 2 * p.t_acc + p.t_const;
    return p;
}

// The faster axis takes the slower axis's profile scaled by the ratio of the distances, so both
// arrive together and the head travels on a straight line.
inline void synchronize_xy(AxisProfile& px, AxisProfile& py) {
    if (px.T < py.T && px.T > 0) {
        px.A = 2 * (px.d / py.d * py.G) / (py.t_acc * py.t_acc);
        px.v = py.t_acc * px.A;
        py.v = py.t_acc * py.A;
    } else if (px.T > py.T && py.T > 0) {
        py.A = 2 * (py.d / px.d * px.G) / (px.t_acc * px.t_acc);
        py.v = px.t_acc * py.A;
        px.v = px.t_acc * px.A;
    }
}

// Seconds of a move over distance inches at a velocity and acceleration in inches.
inline double move_seconds(double distance, double velocity, double acceleration) {
    const double d = acceleration * (velocity / acceleration) * (velocity / acceleration) / 2;
    if (2 * d < distance) return (distance - 2 * d) / velocity + 2 * velocity / acceleration;
    return 2 * std::sqrt(distance / acceleration);
}
