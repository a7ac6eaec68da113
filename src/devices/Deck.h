#pragma once
#include <cstdint>

class CArray;
class CTubes;
class Canvas;
class ProgrammerSite;
struct MachineDevices;

// The places of the deck by area number: which object serves an area, and one place's status
// given and drawn, or read; the whole deck drawn. The run sequencer, the gantry and the teach
// window address places through it, so that none of them needs to know which object serves
// an area. An area that nothing serves is drawn as nothing and reads 0.
class Deck {
public:
    explicit Deck(MachineDevices& m) : m(m) {}
    Deck(const Deck&) = delete;
    Deck& operator=(const Deck&) = delete;

    // Draws every work area of the configuration; a call made while a drawing runs returns at
    // once.
    void show_all_areas(Canvas& picture);
    // One place given its status and drawn. A status change is never dropped: a call made while
    // another one draws sets the status and leaves out only the drawing.
    void show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status);
    // A site's socket reads as the programmer interface holds it.
    int16_t get_area_status(int16_t area, int16_t position) const;

    // The object that serves an area, null where none does or none was created: a tray in use,
    // a tube magazine, a programmer site of the configuration (PROGRAMMER_1..last_area), a
    // single place.
    CArray* tray(int16_t area) const;
    CTubes* tube(int16_t area) const;
    ProgrammerSite* site(int16_t area) const;
    CArray* single_place(int16_t area) const;

private:
    void show_place(Canvas& picture, int16_t area, int16_t position, int16_t status);

    MachineDevices& m;
    // Guards of the two drawing routines against a call made while they draw.
    bool areas_busy_ = false;
    bool device_busy_ = false;
};
