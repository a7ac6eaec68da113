#pragma once
#include "machine/Machine.h"

// The work areas as the machine creates them (the machine objects' creation steps): trays 1 to 4, tube
// magazines 1 to 4 and the single places (precisor, tape pocket, shuttle cups, vision station,
// label station). Programmer sites are not made here.
void create_work_areas(Machine& m);

// The programmer sites of areas 17..last_area and the serial-number site (record 54).
void create_programmer_sites(Machine& m);

// The test decks' package layout: trays of 2 x 3 places and tubes of two lanes, 5 inches apart.
void set_deck_layout(Machine& m);

// The deck the package describes: its derived values, the work areas and the programmer sites,
// served by simulated programmers of max_sockets sockets.
void create_deck(Machine& m, int16_t max_sockets);
