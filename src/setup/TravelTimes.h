#pragma once
#include <cstdint>
#include <vector>

class Machine;
class TeachHand;

// The teach window's measure of the travel times (runtime.dta): the gantry goes from each
// configured programmer site 1 to 12 to every place the machine has and back, and half the
// round trip is the time between the two.
class TravelTimes {
public:
    TravelTimes(Machine& m, TeachHand& hand, bool& running) : m(m), hand(hand), running(running) {}
    TravelTimes(const TravelTimes&) = delete;
    TravelTimes& operator=(const TravelTimes&) = delete;

    // runtime.dta holds 16-bit values.
    static constexpr int32_t kLimit = 32767;

    // Measures every site's row and saves the file; a failed save is told. A stop (running
    // cleared) or the program's end ends the measure and leaves the file as it was. Ends with
    // running cleared.
    void measure_all();
    // The times from the place of start_label to every place, into row (and back into the
    // place's row for the places below the sites).
    void measure_from(int16_t start_label, int16_t row);

private:
    struct Target {
        int16_t label, area;
        bool measured;
    };
    std::vector<Target> targets();

    Machine& m;
    TeachHand& hand;
    bool& running;
};
