#pragma once
#include "areas/ProgrammerSite.h"

// A programmer site with one socket. A socket above its count reads NOT_PRESENT and is neither
// stored nor drawn.
class CStdNok : public ProgrammerSite {
public:
    using ProgrammerSite::ProgrammerSite;

protected:
    bool above_count_absent() const override { return true; }
    bool stop_blocked() const override;
    bool stop_blocked_keeps_state() const override { return false; }
    void outline_a(double& left, double& right, double& lower, double& upper) const override;
    void socket_place(int k, double& x, double& y) const override;
    std::vector<PlacedText> socket_numbers(const Canvas&) const override { return {}; }
};
