#pragma once
#include "core/Machine.h"

// Creates the work areas of the machine from its package table and settings the way the
// machine creates its objects: trays 1 to 4, tube magazines 1 to 4 and the single places
// (precisor, tape pocket, shuttle cups, vision station, label station). Programmer sites are
// not made here.
void create_work_areas(Machine& m);

// Creates the programmer sites of areas 17..last_area the same way: a CFlashNok where
// flash_sites marks the site, else a CStdNok; then the serial-number site (record 54).
void create_programmer_sites(Machine& m);
