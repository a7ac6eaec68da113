#pragma once
#include "machine/Machine.h"

// The tray loader and unloader of variant "B" over a package table with sample lift records.
namespace tray_stacks {

// Sample records: 4000 steps per inch on both lifts, 5 in/s; loader park 0.5, hold 3.0,
// lift-up 6.0 in; unloader park 0.5, hold 5.0, lift-up 9.0 in, trays 0.25 in thick; settle
// time 200 ms.
void fill_records(Machine& m);
// Both units into m.tray_loader and m.tray_unloader, as the creation of the machine objects
// makes them.
void create(Machine& m);

}  // namespace tray_stacks
