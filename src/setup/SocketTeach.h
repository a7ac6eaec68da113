#pragma once
#include <cstdint>

class Machine;
class TeachHand;
class HeightTeach;

// The teach window's automatic teach of all sockets: each configured programmer site 1 to 12
// whose first socket is not switched off gets its heights and, with a camera, its X/Y taught
// with the chip that the cup holds, the window's confirmations answering themselves.
class SocketTeach {
public:
    SocketTeach(Machine& m, TeachHand& hand, HeightTeach& heights, bool& running)
        : m(m), hand(hand), heights(heights), running(running) {}
    SocketTeach(const SocketTeach&) = delete;
    SocketTeach& operator=(const SocketTeach&) = delete;

    // Teaches the sites in turn until stop is set or the program is to end; ends with the
    // automatic function stopped and no confirmation answering itself.
    void teach_all(const bool& stop);

private:
    // Puts a held chip into the site's socket, teaches the site and takes the chip back up.
    void teach_site(int16_t label, bool held);

    Machine& m;
    TeachHand& hand;
    HeightTeach& heights;
    bool& running;
};
