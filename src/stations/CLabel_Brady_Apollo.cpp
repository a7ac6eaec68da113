/*
 * Runs the labeller's cycle as a state machine: each call of run_label_system does the work of the
 * one step kept in step_ and returns, so the caller polls it until it gives 2. The normal path is
 * a pulse on the apply output, the busy input falling to 0, then rising to 1. When busy does not
 * come in time, the path turns to the serial port: a request is sent, its reply is gathered over
 * several calls, turned into a message and shown, and the cycle then waits for the input again.
 * Times are ticks kept between calls in stamp_, cycle_start_ and request_time_.
 */
#include "stations/CLabel_Brady_Apollo.h"

#include <stdexcept>

#include "core/RunError.h"
#include "stations/MachineStations.h"
#include "jobs/ShareFiles.h"
#include "motion_io/IoPointMap.h"
#include "platform/AtomicFile.h"
#include "platform/Pump.h"
#include "platform/SerialPort.h"
#include "stations/LabelPrinting.h"

namespace {

constexpr int32_t kPulseMs = 250;
// Serves two waits: for busy to come after the pulse and, in programmer simulation, for the label
// to count as applied.
constexpr int32_t kBusyLimitMs = 5000;
// Width in ms of the bands in which finish_cycle compares two successive cycle times.
constexpr int32_t kBand = 200;
// Far beyond any label layout; each byte waits for the serial port.
constexpr size_t kLayoutLimit = 256u << 10;

}  // namespace

int16_t CLabel_Brady_Apollo::load_job(const std::string&) {
    label_printing::print_label_text(m);
    m.Mquibo.wait_ms(3000);
    send_label_file();
    return 0;
}

// Writes one byte and waits for the port to be empty before the next, so the time limit holds for
// a single byte and not for the whole file. The call blocks until the last byte is out or one byte
// takes too long.
void CLabel_Brady_Apollo::send_label_file() {
    const std::filesystem::path layout = share::native(m, kLayoutFile);
    int err = 0;
    const auto bytes = read_regular_file(layout, kLayoutLimit, &err);
    if (!bytes)
        throw std::runtime_error(std::string("the label layout ") + kLayoutFile +
                                 " cannot be read: " + file_error(err, layout, kLayoutLimit).description);
    SerialPort& port = m.setup.MSComm1;
    for (char c : *bytes) {
        // The layout is the labeller's own format and goes out as it is.
        port.Output(std::string_view(&c, 1));
        // Taken anew for each byte: a long layout may take far more than kByteTimeoutMs in total.
        const int32_t start = m.get_tick();
        while (port.OutBufferCount() > 0) {
            if (Clock::elapsed(start, m.get_tick()) > kByteTimeoutMs) {
                m.MWzAdds.message_box(m.MWzAdds.res_text(3305), MB_STYLE_OK, m.MWzAdds.res_text(1));
                return;
            }
            m.pump.process_pending();
        }
    }
}

// Only the second character decides; the first is skipped. A code outside the list is shown with
// its number, so 'Z' gives "Error (Z 90)".
std::string CLabel_Brady_Apollo::status_text(const std::string& reply) {
    if (reply.size() < 2) return {};
    // Without the unsigned cast, 0x80 and 0x83 would be negative where char is signed and would
    // miss their cases.
    const auto c = static_cast<unsigned char>(reply[1]);
    switch (c) {
        case '-': return "Ready";
        case 0x80: return "Error at piston";
        case 'B': return "Error Protocol";
        case 'D': return "Error with air pressure";
        case 'E': return "No label";
        case 0x83: return "Plate empty";
        case 'F': return "Ribbon end reached";
        case 'P': return "No more labels";
        default: return "Error (" + std::string(1, reply[1]) + " " + std::to_string(c) + ")";
    }
}

// Works on everything gathered so far: "\nA-\r" gives "A-", while "A-" alone gives nothing yet. A
// lone carriage return counts as a whole but empty reply, which evaluate_status answers with a new
// request.
std::optional<std::string> CLabel_Brady_Apollo::whole_status_reply(std::string_view collected) {
    const size_t start = collected.find_first_not_of('\n');
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view reply = collected.substr(start);
    // back() needs a character; the search above has made sure there is at least one.
    if (reply.back() != '\r' && reply.back() != '\n') return std::nullopt;
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) reply.remove_suffix(1);
    return std::string(reply);
}

// Shows message_ and chooses the next step. With another message box open it shows nothing and
// asks for the status again, so the operator gets a fresh one later.
void CLabel_Brady_Apollo::show_status() {
    if (m.core.message_box_open) {
        go(LabelStep::AskStatus);
    } else {
        m.core.alarm_level = ALARM_ALARM;
        m.Mquibo.totem_pole_lamp(LAMP_RED);
        const int16_t answer = m.MWzAdds.message_box(message_, MB_STYLE_OK, m.MWzAdds.res_text(37));
        // Not shown after all: the status is asked again.
        go(answer != 0 ? LabelStep::WaitApplied : LabelStep::AskStatus);
    }
    // The apply time restarts here, so the time the operator took to answer is not counted in it.
    stamp_ = cycle_start_ = m.get_tick();
}

// An 'N' as the ninth character of the reply (index 8) has the layout sent again before the
// message is made; shorter replies skip this test.
void CLabel_Brady_Apollo::evaluate_status() {
    if (reply_.size() >= 9 && reply_[8] == 'N') {
        try {
            send_label_file();
        } catch (const std::exception& e) {
            // A failed sending is only reported: the status message below is still due to the
            // operator.
            m.report_fault(std::string("Brady labeller: ") + e.what());
        }
    }
    message_ = status_text(reply_);
    if (message_.empty()) {
        go(LabelStep::AskStatus);
        return;
    }
    show_status();
}

// Entry 2 holds the latest cycle time and entry 1 the one before. Entry 0 takes the smaller of the
// two only when both fall in the same 200 ms band: 1450 and 1590 both divide to 7 and give 1450,
// while 1590 and 1610 divide to 7 and 8 and leave entry 0 as it was.
void CLabel_Brady_Apollo::finish_cycle() {
    apply_times_[1] = apply_times_[2];
    apply_times_[2] = Clock::elapsed(cycle_start_, m.get_tick());
    if (apply_times_[1] / kBand == apply_times_[2] / kBand)
        apply_times_[0] = std::min(apply_times_[1], apply_times_[2]);
    go(LabelStep::Begin);
    label_confirmed_ = VB_TRUE;
    result_ = 2;
}

int16_t CLabel_Brady_Apollo::run_label_system() {
    const int32_t now = m.get_tick();
    const bool sim = m.core.hardware_simulation != 0;
    auto past = [&](int32_t since, int32_t ms) { return Clock::elapsed(since, now) > ms; };
    SerialPort& port = m.setup.MSComm1;
    const StepWatch watch(m.pump, step_);
    switch (static_cast<LabelStep>(step_)) {
        case LabelStep::Begin:
            // Contacts reading 1 hold the cycle before the pulse unless service mode is on; the
            // step stays Begin and is tried again at the next call.
            if (m.Mglobals.sensor_safety_contacts() == 1 && !m.settings.service_mode) {
                result_ = 0;
                break;
            }
            m.Mquibo.io_bit(io::kApplyLabel, io::kOn);
            stamp_ = cycle_start_ = now;
            result_ = 0;
            unanswered_ = 0;
            go(LabelStep::Pulse);
            break;
        case LabelStep::Pulse:
            if (past(stamp_, kPulseMs)) {
                m.Mquibo.io_bit(io::kApplyLabel, io::kOff);
                stamp_ = now;
                go(LabelStep::WaitBusy);
            } else {
                // past() is true only beyond the limit, so the wake-up is set for 251 ms; at
                // exactly 250 the pulse would still be on.
                m.clock.wake_at(Clock::after(stamp_, kPulseMs + 1));
            }
            break;
        case LabelStep::WaitBusy: {
            // The signal is inverted: 0 means busy, 1 means not busy.
            const int16_t busy = m.Mquibo.port_bit(3, 4, io::kRead);
            if (busy == 0 || sim) {
                stamp_ = now;
                go(LabelStep::WaitApplied);
            } else if (past(stamp_, kBusyLimitMs)) {
                go(LabelStep::AskStatus);
            }
            break;
        }
        case LabelStep::AskStatus:
            reply_.clear();
            request_time_ = now;
            // The step moves on before the port is used, so a port failure also ends in the reply
            // wait and counts as an unanswered request.
            go(LabelStep::StatusReply);
            try {
                // Empties the input first, so that leftovers of an earlier reply are not taken for
                // the answer to this request.
                port.Input();
                port.Output(
                    "\x1b"
                    "s");
            } catch (const SerialPortError& e) {
                m.report_fault(std::string("Brady labeller: ") + e.what());
            }
            break;
        case LabelStep::StatusReply:
            m.clock.poll_inputs();
            try {
                // A reply may come in pieces, so each call adds to what is already there.
                reply_ += port.Input();
            } catch (const SerialPortError& e) {
                m.report_fault(std::string("Brady labeller: ") + e.what());
            }
            // Only a whole reply is an answer.
            if (auto whole = whole_status_reply(reply_)) {
                reply_ = std::move(*whole);
                unanswered_ = 0;
                evaluate_status();
            } else if (past(request_time_, kStatusReplyMs)) {
                // The first and second silent requests are repeated; the third shows the message
                // instead and starts the count again.
                if (++unanswered_ < kUnansweredRequests) {
                    go(LabelStep::AskStatus);
                } else {
                    unanswered_ = 0;
                    message_ = m.MWzAdds.res_text(3306);
                    show_status();
                }
            }
            break;
        case LabelStep::WaitApplied:
            // Input 3.4 back at 1 ends the cycle. Hardware simulation ends it at once, programmer
            // simulation after more than 5 s in this step.
            if (m.Mquibo.port_bit(3, 4, io::kRead) == 1 || sim ||
                (m.core.programmer_simulation && past(stamp_, kBusyLimitMs)))
                finish_cycle();
            break;
        // A step number outside the list goes back to Begin and reports 2 without confirming a
        // label.
        default:
            go(LabelStep::Begin);
            result_ = 2;
            break;
    }
    return result_;
}

// A 0 may also mean that the entry has not been filled yet.
int32_t CLabel_Brady_Apollo::ApplyLabelTimeBrady(int16_t index) const {
    if (index < 0 || index > 2) return 0;
    return apply_times_[static_cast<size_t>(index)];
}

int16_t CLabel_Brady_Apollo::label_run_cycle() { return step_; }

MarkingStep CLabel_Brady_Apollo::marking_step() {
    MarkingStep step;
    step.result = run_label_system();
    step.marked = step.result == 2 && label_confirmed_;
    return step;
}

void CLabel_Brady_Apollo::abandon_marking() {
    // The cycle may be left during the pulse, and then no later step would switch the output off.
    m.Mquibo.io_bit(io::kApplyLabel, io::kOff);
    go(LabelStep::Begin);
}
