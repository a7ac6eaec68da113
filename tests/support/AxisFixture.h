#pragma once
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "EventLogRows.h"
#include "GantryAxes.h"
#include "TestMachine.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedCard.h"

// A machine with the gantry's axis records, English texts and an event log, that runs its
// axes either in hardware simulation or against the simulated card and board.
class AxisTest : public MachineTest {
protected:
    AxisTest() {
        m().settings.language_offset = 1000;
        gantry_axes::fill_axis_records(m());
        const auto log = dir.path() / "log";
        std::filesystem::create_directories(log);
        for (const char* name :
             {"log.BAK", "log1.MDB", "log2.MDB", "log3.MDB", "log4.MDB", "log5.MDB", "log6.MDB", "log7.MDB"})
            std::filesystem::copy_file(source_dir() / "demo" / "log" / "log.BAK", log / name);
    }

    // Runs fn once while the next message window (whose text holds text_part) is open, at its
    // first look for messages.
    void while_prompt_open(std::function<void()> fn, std::string text_part = "") {
        at_prompt = std::move(fn);
        pump.gui_events = [this, text_part] {
            if (!m().FMessageBox.loaded() || !at_prompt) return;
            if (m().core.message_box_text.find(text_part) == std::string::npos) return;
            std::exchange(at_prompt, nullptr)();
        };
    }

    // The card and the board are there and driven; the socket opener stands up.
    void on_card() {
        m().motion_card = &card;
        m().core.motion_card_present = 1;
        m().port_io = &board;
        m().core.io_board_present = VB_TRUE;
        m().core.hardware_simulation = VB_FALSE;
        ASSERT_EQ(m().Mquibo.init_quibo(), VB_TRUE);
        board.set_input(11, true);
        card.forget_calls();
    }
    void in_simulation() {
        m().core.motion_card_present = 0;
        m().core.io_board_present = VB_FALSE;
        m().core.hardware_simulation = VB_TRUE;
    }

    std::unique_ptr<Cservor> axis(gantry_axes::Which w, int32_t overhead_ms = 30) {
        return gantry_axes::make(m(), w, overhead_ms);
    }

    // Calls step (a polled step machine) until it reports finished, processing pending
    // messages between calls as a waiting loop does; the number of calls, or -1 when it did
    // not finish within max_calls.
    template <class Step>
    int run(Step step, int max_calls = 200000) {
        for (int calls = 1; calls <= max_calls; ++calls) {
            if (step() != 0) return calls;
            pump.process_pending();
        }
        return -1;
    }

    // The entries of Monday's file, the virtual clock's first day.
    std::vector<EventLogRow> log_rows() { return event_log_day(dir.path(), 2); }

    std::vector<std::string> prompts() const {
        std::vector<std::string> out;
        for (const auto& p : op.shown) out.push_back("[" + p.caption + "] " + p.text);
        return out;
    }

    std::function<void()> at_prompt;
    SimulatedBoard board{&clock};
    SimulatedCard card{clock};
};
