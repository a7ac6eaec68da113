#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "run/RunPart.h"

class Canvas;
struct MachineRun;

namespace mod {

// What the run window's commands ask of the sequencer: Clear's emptying of the sockets and the
// lines of the run-time status window.
class RunCommands : public virtual RunPart {
public:
    // Clear: every socket that is not disabled is emptied into a fail place, whatever status it
    // shows. Ends early on a pause request, a refused move or a declined exchange of full fail
    // places; answers 0.
    int16_t empty_all_programmers(Canvas& picture);
    // The run sequencer's lines of the run-time status window into lines[0..6]; answers 7.
    int16_t run_state_lines(std::vector<std::string>& lines) const;

protected:
    RunCommands(MachineRun& m, Mrunning& owner) : RunPart(m, owner) {}
};

}  // namespace mod
