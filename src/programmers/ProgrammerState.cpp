/*
 * Gives the per-programmer and per-socket tables one common size and clears them together, because
 * the header's index checks test only the count and not the length of each vector.
 */
#include "programmers/ProgrammerState.h"

bool ProgrammerState::set_programmer_count(int p) {
    if (p < 0 || p > kMaxProgrammers) return false;
    count_ = static_cast<int16_t>(p);
    const size_t programmers = static_cast<size_t>(p) + 2;
    // For 2 programmers this is 4 rows of 6, 24 cells, and the last cell is 3 * 6 + 5 = 23.
    const size_t cells = programmers * (kSockets + 2);
    status_.assign(cells, 0);
    response_.assign(cells, 0);
    reported_.assign(cells, 0);
    program_names.assign(programmers, std::string(16, '\0'));
    simulated_time.assign(programmers, 0);
    simulation_passes.assign(programmers, 0);
    command_files.assign(programmers, std::string());
    report_files.assign(programmers, std::string());
    paths_simulated.reset();
    return true;
}
