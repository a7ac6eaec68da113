#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EventLogRows.h"
#include "GantryFixture.h"
#include "TrayStacks.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "core/PackageRecords.h"
#include "stations/CLaserLoader.h"

namespace {

constexpr int kDoorContacts = 16;
constexpr int kGantryLight = 90;

// Board commands of the tower lamp and the beeper.
constexpr uint8_t kRed = 106, kGreen = 108, kYellow = 107, kBeepOn = 109, kBeepOff = 112;

// The gantry on the simulated card and board with every other moving unit created, the door
// contacts switched on for the package and the doors closed.
class DoorInterlockTest : public GantryTest {
protected:
    DoorInterlockTest() { build(); }
    ~DoorInterlockTest() override { pump.remove(later); }

    void build(char variant = 'B', bool shuttle_fitted = true) {
        create_on_card();
        m().PackageTable.set(rec::door_contacts, 1);
        m().PackageTable.set(rec::beeper, 1);
        m().settings.Orvel_MODE = variant;
        m().settings.DoorCloseTimer = 200;
        m().setup.cached_options.has_shuttle = vb(shuttle_fitted);
        m().shuttle = std::make_unique<CLaserLoader>(m());
        tray_stacks::fill_records(m());
        tray_stacks::create(m());
        // The areas the close-door dialog's image save writes.
        m().machine_objects.create_tubes();
        m().machine_objects.create_single_places();
        doors(true);
        card.forget_calls();
        trace.clear();
        // A routine not built yet says so once: note where it came among the card's calls.
        m().diag = [this](const std::string& s) { trace.push_back({card.calls.size(), s}); };
    }
    // A new machine (as after a restart of the program) built as above.
    void rebuild(char variant, bool shuttle_fitted) {
        restart();
        m().settings.language_offset = 1000;
        build(variant, shuttle_fitted);
    }

    void doors(bool closed) { board.set_input(kDoorContacts, closed); }

    // Runs f once, ms from now, from the pump: as a timer of another part of the program.
    void after(int32_t ms, std::function<void()> f) {
        later.interval = ms;
        later.handler = [this, f = std::move(f)] {
            pump.enable(later, false);
            f();
        };
        pump.add(later);
        pump.enable(later, false);
        pump.enable(later, true);
    }

    // Every unit's stop and resume, in order: the card's emergency stops and restarts by
    // axis, and the first call of a unit's routine that is not built yet.
    std::vector<std::string> unit_sequence() const {
        static const char* kUnitOfAxis[] = {"gantry", "gantry", "gantry", "gantry", "loader", "unloader", "shuttle"};
        struct Event {
            size_t at;
            int order;
            std::string what;
        };
        std::vector<Event> events;
        for (size_t i = 0; i < card.calls.size(); ++i) {
            const auto& c = card.calls[i];
            if (c.axis < 0 || c.axis > 6) continue;
            if (c.name == "set_e_stop") events.push_back({i, 1, std::string(kUnitOfAxis[c.axis]) + " stop"});
            if (c.name == "controller_run") events.push_back({i, 1, std::string(kUnitOfAxis[c.axis]) + " resume"});
        }
        for (const auto& [at, line] : trace) {
            if (line.find("CLaserLoader::stopShuttle") != std::string::npos) events.push_back({at, 0, "shuttle stop"});
            if (line.find("CLaserLoader::resumeAfterStop") != std::string::npos)
                events.push_back({at, 0, "shuttle resume"});
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
        std::vector<std::string> out;
        for (const auto& e : events)
            if (out.empty() || out.back() != e.what) out.push_back(e.what);
        return out;
    }
    // Units stopped and resumed, each once.
    std::vector<std::string> stops_and_resumes() const {
        std::vector<std::string> out;
        for (auto& e : unit_sequence())
            if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> log_events() {
        std::vector<std::string> out;
        for (const auto& r : log_rows()) out.push_back(r.event);
        return out;
    }
    std::vector<uint8_t> lamp_commands() const {
        std::vector<uint8_t> out;
        for (uint8_t c : board.commands)
            if (c == kRed || c == kGreen || c == kYellow || c == kBeepOn || c == kBeepOff) out.push_back(c);
        return out;
    }

    MachineTimer later;
    std::vector<std::pair<size_t, std::string>> trace;
};

TEST_F(DoorInterlockTest, OpenedDoorStopsEveryUnitShowsOneDialogAndResumesInOrder) {
    m().Mquibo.totem_pole_lamp(2);
    board.commands.clear();
    doors(false);
    op.expect_door_dialog(Operator::kDoorOk);

    std::vector<std::string> events_while_open;
    vbool answer_while_open = 0;
    SimulatedBoard::Tower tower_while_open{};
    after(500, [&] {
        events_while_open = log_events();
        tower_while_open = board.tower();
        answer_while_open = m().Mrunning.door_interlock();
        after(500, [&] { doors(true); });
    });
    const int32_t start = clock.tick();
    EXPECT_EQ(m().Mrunning.door_interlock(), VB_FALSE);

    // The dialog stood open until the third tick after the doors were closed at 1000 ms; its
    // unload set the time-out bases.
    const int32_t closed_after = Clock::elapsed(start, m().step_clocks.gantry_step_time);
    EXPECT_GE(closed_after, 1400);
    EXPECT_LT(closed_after, 1700);
    ASSERT_EQ(op.door_dialogs.size(), 1u);
    EXPECT_EQ(op.door_dialogs[0].caption, "Attention");
    EXPECT_EQ(op.door_dialogs[0].text, "CLOSE DOORS!");

    // Stopped before the dialog, resumed after it; the call from inside changed nothing.
    EXPECT_EQ(answer_while_open, VB_TRUE);
    EXPECT_EQ(tower_while_open, SimulatedBoard::Tower::Yellow);
    EXPECT_EQ(unit_sequence(),
              (std::vector<std::string>{"gantry stop", "shuttle stop", "loader stop", "unloader stop", "loader resume",
                                        "unloader resume", "shuttle resume", "gantry resume"}));
    // Each of the four units logs its own stop and resume; the dialog saves the machine status
    // image as it opens.
    std::vector<std::string> opened(4, "Door opened! ");
    opened.push_back(as_logged("Machine-Image saved: " + (m().paths.program_dir() / "machstat.img").string()));
    const std::vector<std::string> closed(4, "Door closed. ");
    EXPECT_EQ(events_while_open, opened);
    std::vector<std::string> both = opened;
    both.insert(both.end(), closed.begin(), closed.end());
    EXPECT_EQ(log_events(), both);

    // Yellow and a beep while open; the lamp of before, and the gantry light, afterwards.
    EXPECT_EQ(lamp_commands(), (std::vector<uint8_t>{kYellow, kBeepOn, kBeepOff, kGreen}));
    EXPECT_EQ(board.tower(), SimulatedBoard::Tower::Green);
    EXPECT_EQ(m().core.lamp_state, 2);
    EXPECT_FALSE(board.line_high(kGantryLight));
    EXPECT_EQ(m().core.door_interlock_busy, VB_FALSE);
    EXPECT_FALSE(m().DoorClose.loaded());
}

TEST_F(DoorInterlockTest, ResumesFollowVariantShuttleAndSimulation) {
    using Units = std::vector<std::string>;
    const Units all_stopped{"gantry stop", "loader stop", "shuttle stop", "unloader stop"};
    struct Case {
        const char* name;
        char variant;
        bool shuttle;
        bool simulation_meanwhile;  // the machine is put into hardware simulation while it waits
        Units resumed;
    } cases[] = {
        {"B with a shuttle", 'B', true, false, {"gantry resume", "loader resume", "shuttle resume", "unloader resume"}},
        {"B without a shuttle", 'B', false, false, {"gantry resume", "loader resume", "unloader resume"}},
        {"A with a shuttle", 'A', true, false, {"gantry resume", "shuttle resume"}},
        {"A without a shuttle", 'A', false, false, {"gantry resume"}},
        {"in hardware simulation", 'B', true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild(c.variant, c.shuttle);
        doors(false);
        op.expect_door_dialog(Operator::kDoorOk);
        after(300, [&] {
            doors(true);
            if (c.simulation_meanwhile) m().core.hardware_simulation = VB_TRUE;
        });
        EXPECT_EQ(m().Mrunning.door_interlock(), VB_FALSE);

        // Every unit stops, whatever the variant and the options.
        Units expected = all_stopped;
        expected.insert(expected.end(), c.resumed.begin(), c.resumed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stops_and_resumes(), expected);
        EXPECT_EQ(op.door_dialogs.size(), 1u);
        op.door_dialogs.clear();
        m().core.hardware_simulation = VB_FALSE;
    }
}

TEST_F(DoorInterlockTest, DoorIgnoredUnlessContactsSwitchedOnCardPresentAndNotSimulated) {
    struct Case {
        const char* name;
        int32_t record31;
        int16_t card;
        vbool simulation;
        bool door_open;
    } cases[] = {
        {"door contacts switched off", 0, 1, VB_FALSE, true},
        {"record 31 = 2 has not the bit of the card flag", 2, 1, VB_FALSE, true},
        {"no motion card", 1, 0, VB_FALSE, true},
        {"hardware simulation: the contacts read closed", 1, 1, VB_TRUE, true},
        {"doors closed", 1, 1, VB_FALSE, false},
    };
    const size_t rows_before = log_rows().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().PackageTable.set(rec::door_contacts, c.record31);
        m().core.motion_card_present = c.card;
        m().core.hardware_simulation = c.simulation;
        doors(!c.door_open);
        EXPECT_EQ(m().Mrunning.door_interlock(), VB_FALSE);
    }
    EXPECT_TRUE(op.door_dialogs.empty());
    EXPECT_EQ(log_rows().size(), rows_before);
    EXPECT_TRUE(unit_sequence().empty());
    EXPECT_TRUE(card.calls_of("set_e_stop").empty());
}

// The gantry's move reads the door itself: a closed door never reaches the run, an open one
// reaches it once, for the interlock that holds every unit.
TEST_F(DoorInterlockTest, TheGantrysMoveReachesTheRunOnlyForAnOpenDoor) {
    build('A', true);
    int asked = 0, held = 0;
    m().run_hooks.door_interlock = [&] {
        ++asked;
        return VB_FALSE;
    };
    m().run_hooks.hold_for_open_door = [&] { ++held; };
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(held, 0);
    doors(false);
    EXPECT_EQ(g().move(15, 12, 0.1, 0.1, 0.25, 0.25), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(held, 1);
    doors(true);
}

TEST_F(DoorInterlockTest, MoveInterruptedByTheDoorFinishesAfterOk) {
    build('A', true);
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    card.forget_calls();
    // While the dialog is open its timer carries the shuttle cycle, which asks the interlock
    // at its door checks and stores the answer, as the gantry's move does.
    m().setup.cached_options.shuttle_on = VB_TRUE;
    std::vector<vbool> door_stop_in_cycle;
    m().station_cycle_hooks.marker_shuttle_cycle = [&] {
        m().core.door_stop = m().Mrunning.door_interlock();
        door_stop_in_cycle.push_back(m().core.door_stop);
    };

    int calls = 0;
    while (!(card.moving(0) && card_inches(ax()) > 4) && calls++ < 100000) {
        ASSERT_EQ(g().move(15, 12, 0.1, 0.1, 0.25, 0.25), 0);
        pump.process_pending();
    }
    doors(false);
    op.expect_door_dialog(Operator::kDoorOk);
    bool axes_still = false;
    after(600, [&] {
        axes_still = !card.moving(0) && !card.moving(1);
        doors(true);
    });
    // The call that meets the open door returns only once the units run again.
    EXPECT_EQ(g().move(15, 12, 0.1, 0.1, 0.25, 0.25), 0);
    EXPECT_EQ(m().core.door_stop, VB_FALSE);
    EXPECT_TRUE(axes_still);
    ASSERT_FALSE(door_stop_in_cycle.empty());
    EXPECT_TRUE(
        std::all_of(door_stop_in_cycle.begin(), door_stop_in_cycle.end(), [](vbool v) { return v == VB_TRUE; }));
    EXPECT_EQ(op.door_dialogs.size(), 1u);

    ASSERT_GT(move(15, 12, 0.1, 0.25), 0);
    EXPECT_NEAR(card_inches(ax()), 15, 1e-6);
    EXPECT_NEAR(card_inches(ay()), 12, 1e-6);
    EXPECT_EQ(unit_sequence(), (std::vector<std::string>{"gantry stop", "shuttle stop", "loader stop", "unloader stop",
                                                         "shuttle resume", "gantry resume"}));
    EXPECT_EQ(m().core.door_stop, VB_FALSE);
}

}  // namespace
