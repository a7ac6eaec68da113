#pragma once
#include <cstdint>
#include <string>
#include <vector>

class MotionCard;
struct MachineMotionIo;

// The eight diagnostic lines of a card axis, text(0) to text(7): cause of the last event,
// status flags, event, actual and commanded position, following error, amplifier enable and
// fault. The card is read in the order of the lines and each line is written as soon as its
// value is known; the status line keeps what text(1) held when no flag is set. Numbers are
// written by `number`; without read_amp_fault the fault line reads LOW without asking.
void fill_axis_report(MotionCard& card, int16_t axis, std::vector<std::string>& text, bool read_amp_fault,
                      std::string (*number)(double));

namespace mod {

// The axes' diagnostic report, as the service windows show it.
class AxisReport {
public:
    explicit AxisReport(MachineMotionIo& m) : m(m) {}

    // The eight diagnostic lines of a card axis into text(0..7); returns line 0.
    std::string axis_status_text(int16_t axis, std::vector<std::string>& text);

private:
    MachineMotionIo& m;
};

}  // namespace mod
