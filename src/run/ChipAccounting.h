#pragma once
#include <cstdint>

#include "run/RunPart.h"

struct MachineRun;

namespace mod {

class Finders;

// The chip accounting: the lot's counts of chips taken, in process, delivered and failed.
class ChipAccounting : public RunPart {
public:
    ChipAccounting(MachineRun& m, Finders& finders) : RunPart(m), finders_(finders) {}

    // Brings quantity_reached, chips_to_start and few_chips_left up to date and answers the
    // chips in process.
    int32_t count_chips_in_process();
    // Failed chips that have left the input but not yet reached an output: in a socket or on the
    // gantry's cup. They do not count toward the quantity, yet the lot waits for them.
    int32_t count_failed_chips_on_the_way() const;

private:
    // The siblings this part uses.
    Finders& finders_;
};

}  // namespace mod
