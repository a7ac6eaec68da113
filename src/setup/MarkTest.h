#pragma once
#include <cstdint>
#include <string>

class Canvas;
class Machine;
class TeachHand;

// The teach window's mark position test: the chip that the marking station's cup holds is
// marked by one cycle of the label station or of the marker over the shuttle, as a production
// run would mark it.
class MarkTest {
public:
    MarkTest(Machine& m, TeachHand& hand, Canvas& picture, const bool& running)
        : m(m), hand(hand), picture(picture), running(running) {}
    MarkTest(const MarkTest&) = delete;
    MarkTest& operator=(const MarkTest&) = delete;

    // A station cycle that has not ended after this long ends the test.
    static constexpr int32_t kLimitMs = 120000;

    // What the station lacks for a cycle that takes the chip up (empty: nothing).
    std::string missing() const;
    // The station has what its cycle needs: else the operator is told which, before anything moves.
    bool ready();
    // The station finds no chip of the lot on it (the label station, the shuttle's cups) and the
    // shuttle's cycle at rest: else the operator is told why the test does not start.
    bool station_at_rest();
    // One cycle of the label station on its chip, the cup's vacuum switched on meanwhile.
    void on_label_station();
    // Cup 2 of the shuttle at its get-chip position with its vacuum on, then one cycle of the
    // marker over the shuttle; the shuttle then goes back and the vacuum off.
    void on_shuttle();
    // Runs the station's cycle until it ends one: false when the test was stopped (running
    // cleared), the program is to end or the cycle did not end in time (told).
    bool wait_station_cycle(bool label_station);

private:
    // The label applicator that a cycle left part-way is at rest, its output off.
    void applicator_at_rest();

    Machine& m;
    TeachHand& hand;
    Canvas& picture;
    const bool& running;
};
