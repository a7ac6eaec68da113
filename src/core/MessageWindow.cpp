/*
 * Runs a modal prompt while the machine's background work goes on. show_modal() loads the window,
 * then alternates between the pump, which fires the timer and so tick(), and the operator's polled
 * button, until unload() clears loaded_. Both a click and the program itself, through tick(), can
 * end the prompt; the outcome is left in m.core.message_box_answer, where 0 means unanswered.
 * Background work may close the window from inside a call, so loaded_ is tested again before the
 * timer is turned back on.
 */
#include "core/MessageWindow.h"

#include <initializer_list>
#include <utility>

#include "core/MachineCore.h"
#include "core/Operator.h"
#include "platform/Utf8.h"

MessageWindow::MessageWindow(MachineCore& m) : m(m) {
    // Holds only until load() puts in the configured interval.
    Timer1.interval = 200;
    // A failing background step must not unwind through the pump; the modal loop raises it.
    Timer1.handler = [this] {
        try {
            tick();
        } catch (...) {
            tick_error_ = std::current_exception();
        }
    };
    m.pump.add(Timer1);
}

void MessageWindow::show_modal() {
    load();
    m.op.open(prompt_);
    while (loaded_) {
        m.pump.process_pending();
        // Checked before loaded_, so an error surfaces even when the same pump pass closed the
        // window; the exchange empties the slot, or the next prompt would raise it again.
        if (tick_error_) std::rethrow_exception(std::exchange(tick_error_, nullptr));
        if (!loaded_) break;
        // An end of the program (Exit, a signal) does not wait for the operator: unanswered.
        if (m.core.program_ending()) {
            m.core.message_box_answer = 0;
            unload();
            break;
        }
        const int position = m.op.poll_button();
        if (position == Operator::kAbandoned) {
            unload();
        } else if (position > 0) {
            click(prompt_.button_at(position));
        }
    }
}

void MessageWindow::load() {
    Timer1.interval = m.settings.MsgBoxTimer;
    open_time = m.clock.now();
    m.core.message_box_open = VB_TRUE;
    loaded_ = true;

    // Cleared so that a nonzero answer found in tick() was set by the program during this prompt.
    m.core.message_box_answer = 0;
    prompt_ = prompt_for(m.core.message_box_text, m.core.message_box_style, m.core.message_box_title,
                         [this](int16_t number) { return m.MWzAdds.res_text(number); });

    // An interval of 0 (or below) leaves the timer off, as a window timer of interval 0 is.
    if (Timer1.interval > 0) m.pump.enable(Timer1, true);
}

Prompt MessageWindow::prompt_for(const std::string& text, int16_t style, const std::string& title,
                                 const std::function<std::string(int16_t)>& res_text) {
    Prompt p;
    p.style = style;
    p.left_aligned = utf8_length(text) > kCentredLength;
    p.text = text;
    p.caption = title;

    auto& b = p.buttons;
    for (size_t i = 0; i < b.size(); ++i) b[i].left = kButtons[i].left;
    b[0].caption = res_text(200);
    b[1].caption = res_text(201);
    b[2].caption = res_text(202);
    b[3].caption = res_text(203);
    b[4].caption = res_text(204);
    b[5].caption = res_text(205);

    const auto show = [&](std::initializer_list<int> buttons) {
        for (int n : buttons) b[static_cast<size_t>(n - 1)].visible = true;
    };
    switch (style) {
        case MB_STYLE_OK: show({1}); break;
        case MB_STYLE_YES_NO: show({2, 3}); break;
        case MB_STYLE_ABORT_RETRY_IGNORE: show({4, 5, 6}); break;
        case MB_STYLE_RETRY_STOP:
            // Only the captions change; the answer belongs to the button. Text 204 thus gives 6
            // here, 3 under MB_STYLE_RETRY_IGNORE_STOP and 4 under MB_STYLE_ABORT_RETRY_IGNORE, so
            // callers must read the answer by style.
            show({2, 3});
            b[1].caption = res_text(204);
            b[2].caption = res_text(263);
            break;
        case MB_STYLE_RETRY_IGNORE_STOP:
            show({4, 5, 6});
            b[3].caption = res_text(204);
            b[4].caption = res_text(205);
            b[5].caption = res_text(263);
            break;
        case MB_STYLE_WIDE_OK:
            show({7});
            b[6].caption = res_text(200);
            break;
        default: break;
    }
    return p;
}

void MessageWindow::click(int button) {
    // Button 7 is refused even when visible, so a MB_STYLE_WIDE_OK prompt stays open on a click
    // and waits for tick(), an abandoned operator or the program's end.
    if (!loaded_ || button < 1 || button > 6 || !prompt_.buttons[static_cast<size_t>(button - 1)].visible) return;
    m.core.message_box_answer = kButtons[static_cast<size_t>(button - 1)].answer;
    add_wait_time();
    unload();
}

void MessageWindow::add_wait_time() {
    if (m.run_hooks.run_loop_active())
        m.lot.operator_wait_seconds += static_cast<int32_t>(m.clock.now().epoch_seconds() - open_time.epoch_seconds());
}

void MessageWindow::tick() {
    // Off while the tick runs: a background step that processes the pump cannot re-enter.
    m.pump.enable(Timer1, false);
    auto timer_on = [this] {
        if (loaded_ && Timer1.interval > 0) m.pump.enable(Timer1, true);
    };

    if (m.station_cycle_hooks.labeler_busy()) m.station_cycle_hooks.labeler_cycle();
    if (!loaded_) return;
    if (m.station_cycle_hooks.shuttle_busy()) m.station_cycle_hooks.marker_shuttle_cycle();
    if (!loaded_) return;

    // The count runs from 0 to 6, seven ticks a round: the remote status is written on the wrap to
    // 0, trays and answers are looked at on reaching 5. Starting from 0, that is the fifth tick,
    // then the twelfth.
    if (tick_count < 6) {
        ++tick_count;
    } else {
        tick_count = 0;
        m.MWzAdds.write_remote_status();
    }

    if (tick_count != 5) {
        timer_on();
        return;
    }
    m.MWzAdds.check_trays();
    if (!loaded_) return;
    timer_on();
    // auto_confirm comes first and replaces an answer the program set.
    if (m.core.auto_confirm) {
        m.core.message_box_answer = MB_OK;
        add_wait_time();
        unload();
    } else if (m.core.message_box_answer != 0) {
        // The program set the answer to close the window.
        add_wait_time();
        unload();
    }
}

void MessageWindow::unload() {
    // The time spent in the prompt must not count toward the step time-outs.
    m.step_clocks.reset(m.get_tick());
    m.pump.enable(Timer1, false);
    m.core.message_box_open = VB_FALSE;
    loaded_ = false;
    m.op.close();
}
