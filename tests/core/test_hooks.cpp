#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "areas/AreaTypes.h"

namespace {

// A hook that nobody installed: the door interlock holds, as if a door were open, and every
// other hook fails the call, naming itself, instead of quietly doing nothing.
TEST(RunHooksTest, HooksThatNobodyInstalledHoldTheDoorOrFailTheCall) {
    RunHooks hooks;
    EXPECT_EQ(hooks.door_interlock(), VB_TRUE);
    StationCycleHooks cycles;
    EXPECT_THROW(cycles.label_apply_cycle(), std::logic_error);
    EXPECT_FALSE(cycles.marker_shuttle_cycle);
    // The devices' hooks fail the call too rather than skip it.
    DeviceHooks devices;
    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"RunHooks.hold_for_open_door", [&] { hooks.hold_for_open_door(); }},
        {"RunHooks.press_run_stop", [&] { hooks.press_run_stop(); }},
        {"DeviceHooks.check_trays", [&] { devices.check_trays(); }},
        {"DeviceHooks.write_remote_status", [&] { devices.write_remote_status(); }},
        {"DeviceHooks.tape_output_comm", [&] { devices.tape_output_comm(VB_TRUE); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "the call went through";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

class MachineHooksTest : public MachineTest {};

// Every hook is installed when the machine is made; a machine that lacks one is refused at
// once, with the hook's name, rather than running with it.
TEST_F(MachineHooksTest, AMachineIsMadeWithEveryHookAndOneLeftOutIsNamed) {
    EXPECT_NO_THROW(m().check_hooks());
    const std::vector<std::pair<const char*, std::function<void(Machine&)>>> cases{
        {"RunHooks.door_interlock", [](Machine& mm) { mm.run_hooks.door_interlock.reset(); }},
        {"RunHooks.hold_for_open_door", [](Machine& mm) { mm.run_hooks.hold_for_open_door.reset(); }},
        {"RunHooks.press_run_stop", [](Machine& mm) { mm.run_hooks.press_run_stop.reset(); }},
        {"StationCycleHooks.labeler_cycle", [](Machine& mm) { mm.station_cycle_hooks.labeler_cycle.reset(); }},
        {"StationCycleHooks.marker_shuttle_cycle",
         [](Machine& mm) { mm.station_cycle_hooks.marker_shuttle_cycle.reset(); }},
        {"StationCycleHooks.label_apply_cycle", [](Machine& mm) { mm.station_cycle_hooks.label_apply_cycle.reset(); }},
        {"StationCycleHooks.label_confirmed", [](Machine& mm) { mm.station_cycle_hooks.label_confirmed.reset(); }},
        {"MachineRun.show_close_door_dialog", [](Machine& mm) { mm.show_close_door_dialog.reset(); }},
        {"DeviceHooks.check_trays", [](Machine& mm) { mm.device_hooks.check_trays.reset(); }},
        {"DeviceHooks.write_remote_status", [](Machine& mm) { mm.device_hooks.write_remote_status.reset(); }},
        {"DeviceHooks.tape_output_comm", [](Machine& mm) { mm.device_hooks.tape_output_comm.reset(); }},
        {"MachineMotionIo.move_shuttle_cup", [](Machine& mm) { mm.move_shuttle_cup.reset(); }},
        {"MachineStations.pause_gantry", [](Machine& mm) { mm.pause_gantry.reset(); }},
        {"MachineProgrammers.chip_on_cup_from", [](Machine& mm) { mm.chip_on_cup_from.reset(); }},
    };
    for (const auto& [name, drop] : cases) {
        SCOPED_TRACE(name);
        restart();
        drop(m());
        try {
            m().check_hooks();
            ADD_FAILURE() << "the machine counts as whole";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    // A test's own double counts as installed.
    restart();
    m().run_hooks.door_interlock = [] { return VB_FALSE; };
    EXPECT_NO_THROW(m().check_hooks());
    EXPECT_EQ(m().run_hooks.door_interlock(), VB_FALSE);
}

}  // namespace
