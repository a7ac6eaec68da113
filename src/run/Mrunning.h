#pragma once
#include <cstdint>

#include "run/ChipAccounting.h"
#include "run/ChipTransfer.h"
#include "run/Dispatcher.h"
#include "run/DoorAndClamps.h"
#include "run/Finders.h"
#include "run/LotStart.h"
#include "run/Planners.h"
#include "run/RunCommands.h"
#include "run/RunPart.h"
#include "run/SiteChoice.h"
#include "run/StationCycles.h"
#include "run/SupplyChecks.h"

class Canvas;
struct MachineRun;

namespace mod {

// The run sequencer: the owner of its parts, each in its own header. Other subsystems call its
// routines by name (m.Mrunning.run_step(...)); a part reaches a sibling through owner().
class Mrunning : public Dispatcher,
                 public LotStart,
                 public SupplyChecks,
                 public Planners,
                 public Finders,
                 public SiteChoice,
                 public ChipTransfer,
                 public ChipAccounting,
                 public StationCycles,
                 public DoorAndClamps,
                 public RunCommands {
public:
    explicit Mrunning(MachineRun& m)
        : RunPart(m, *this),
          Dispatcher(m, *this),
          LotStart(m, *this),
          SupplyChecks(m, *this),
          Planners(m, *this),
          Finders(m, *this),
          SiteChoice(m, *this),
          ChipTransfer(m, *this),
          ChipAccounting(m, *this),
          StationCycles(m, *this),
          DoorAndClamps(m, *this),
          RunCommands(m, *this) {}

    // Lets the message window and the close-door dialog run the two cycles on the run
    // window's picture (or on none), and installs the machine's run hooks for the floors below.
    void register_hooks();
    // The gantry asks for the chip of a shuttle cup.
    void call_shuttle_cup(int16_t which_device);

    // The places of the deck by area number, as the devices' deck serves them (m.deck).
    void show_all_areas(Canvas& picture);
    void show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status);
    int16_t get_area_status(int16_t area, int16_t position) const;
};

}  // namespace mod
