#pragma once
#include <cstdint>

#include "run/RunPart.h"

class Canvas;
struct MachineRun;

namespace mod {

// The places of the deck by area number: drawn, given a status, or read.
class AreaPlaces : public RunPart {
public:
    explicit AreaPlaces(MachineRun& m) : RunPart(m) {}

    // Draws every work area of the configuration; a call made while a drawing runs returns at
    // once.
    void show_all_areas(Canvas& picture);
    // One place: its status given and drawn, or read; an area that nothing serves is drawn as
    // nothing and reads 0.
    void show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status);
    int16_t get_area_status(int16_t area, int16_t position) const;

private:
    void show_place(Canvas& picture, int16_t area, int16_t position, int16_t status);
    // Guards of the two drawing routines against a call made while they draw.
    bool areas_busy_ = false;
    bool device_busy_ = false;
};

}  // namespace mod
