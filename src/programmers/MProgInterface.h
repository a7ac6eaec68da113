#pragma once
#include <cstdint>

#include "core/Types.h"

class Canvas;
class Machine;

namespace mod {

// What the rest of the machine calls on the programmer interface: chips put into and taken out
// of sockets, socket statuses, the run picture's display of programmer results, the copy from
// the sites, the simulator time and the poll interval.
class MProgInterface {
public:
    explicit MProgInterface(Machine& m) : m(m) {}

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

private:
    Machine& m;
};

}  // namespace mod
