#pragma once
#include "machine/Machine.h"

// The work areas as the machine creates them (Morvel's creation steps): trays 1 to 4, tube
// magazines 1 to 4 and the single places (precisor, tape pocket, shuttle cups, vision station,
// label station). Programmer sites are not made here.
void create_work_areas(Machine& m);

// The programmer sites of areas 17..last_area and the serial-number site (record 54).
void create_programmer_sites(Machine& m);
