#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Areas.h"
#include "core/Types.h"

class Canvas;
struct MachineProgrammers;

namespace mod {

// Per programmer 1..24 (index programmer - 1): it reported its job loaded (and, after the
// comparison, its checksum matched).
using ProgrammerFlags = std::array<vbool, areas::kProgrammers>;

// What the rest of the machine calls on the programmer interface: chips put into and taken out
// of sockets, socket statuses, the run picture's display of programmer results, the copy from
// the sites, the simulator time and the poll interval.
class MProgInterface {
public:
    explicit MProgInterface(MachineProgrammers& m) : m(m) {}

    // A chip was put into the socket: start rule, then the job counters.
    int16_t insert_chip(int16_t programmer, int16_t socket);
    // A chip was taken out of the socket (0: none, only the start rule): its result code goes to
    // the job counters.
    vbool remove_chip(int16_t programmer, int16_t socket);
    int16_t set_status(int16_t programmer, int16_t socket, int16_t status);
    // Shows one socket of the programmer whose turn it is on the picture: the status shown, 0
    // when nothing was shown, -1 when the caller is to stop (the display moved on, or the socket
    // is above the site's sockets).
    int16_t show_next_socket(Canvas& picture, int16_t socket);
    // Copies every site's socket statuses into the programmer interface.
    void sync_status_from_areas();
    void set_simulation_time(int16_t programmer, int32_t seconds);
    void set_handshake_interval(int32_t ms);

    // Start-up: a new programmer object, every programmer quit and brought onto the job with
    // the command line, checksums compared; those that failed are disabled until the next
    // start. The result is 0.
    int16_t init_programmers(const std::string& command_line);
    // Sends "QUIT" and waits for the answers (2000 ms steps while programmer_wait_count <= 10).
    void quit_programmers();
    // Waits until every programmer reports its job loaded; asks whether to retry those that
    // did not. True when all answered.
    vbool wait_job_loaded(ProgrammerFlags& programmer_loaded, vbool& retry);
    // Clears the flag of every loaded programmer whose report carries another checksum and
    // quits every programmer whose flag is false. Returns 0.
    int16_t compare_checksums(ProgrammerFlags& programmer_loaded);
    // Shut-down: "QUIT" to every programmer, then the programmer object is released.
    void close_programmers();
    // The last poll before an end: a report on the share that may hold the result of a socket in
    // programming is read, so that the result is saved with the state and never asked for again.
    // True when a socket's result was taken.
    bool take_results();
    // A lot goes on after a restart: every socket whose programming an end of the program cut off
    // is programmed again, so that the run never waits on a result no programmer will send.
    void resume_programming();

    // Program name of a site that is out of use until the next start.
    static constexpr const char* kDisabledProgram = "**********";

    // The four-socket site (1..24) to be filled first, 0 for none: the start rule and the
    // gantry's pick set it, the run's site choice follows it.
    int16_t site_in_filling = 0;

private:
    MachineProgrammers& m;
};

}  // namespace mod
