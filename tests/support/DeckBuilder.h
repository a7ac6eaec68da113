#pragma once
#include "core/Machine.h"

// Creates the work areas of the machine from its package table and settings the way the
// machine creates its objects: trays 1 to 4, tube magazines 1 to 4 and the single places
// (precisor, tape pocket, shuttle cups, vision station, label station). Programmer sites are
// not made here.
void create_work_areas(Machine& m);

// Package records of a small deck of variant "A": three 12 x 5 trays, the precisor, four tube
// magazines of 4 lanes, the shuttle cups, the vision station, the tape pocket and the label
// station, each at a plausible place on the 41.5 x 26.25 inch deck.
void fill_sample_deck(PackageTable& t);
