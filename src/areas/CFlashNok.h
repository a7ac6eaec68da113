#pragma once
#include "areas/ProgrammerSite.h"

// A programmer site with four sockets in a line, which may slant: socket k lies k - 1 steps
// from socket 1 in both X and Y. A line that runs mostly along Y is a column; its socket
// numbers stand left of the sockets, inside the outline. On machine "A" the outline also
// holds room right of the sockets for the job totals.
class CFlashNok final : public ProgrammerSite {
public:
    using ProgrammerSite::ProgrammerSite;

protected:
    bool above_count_absent() const override { return false; }
    bool stop_blocked() const override;
    bool stop_blocked_keeps_state() const override { return true; }
    void outline_a(double& left, double& right, double& lower, double& upper) const override;
    void socket_place(int k, double& x, double& y) const override;
    std::vector<PlacedText> socket_numbers(const Canvas& picture) const override;

private:
    bool column() const;
};
