#include "motion_io/AxisReport.h"

#include "motion_io/MachineMotionIo.h"
#include "core/NumberText.h"
#include "platform/MotionCard.h"

namespace {

// The code is the index into the table, so the order of the names matters: 3 gives ID_NEG_LIMIT. A
// code outside 0 to 11 gives null, and the caller then writes the card's message instead.
const char* source_name(int16_t source) {
    static constexpr const char* kNames[] = {"ID_NONE",        "ID_HOME_SWITCH", "ID_POS_LIMIT",  "ID_NEG_LIMIT",
                                             "ID_AMP_FAULT",   "ID_A_LIMIT",     "ID_V_LIMIT",    "ID_X_NEG_LIMIT",
                                             "ID_X_POS_LIMIT", "ID_ERROR_LIMIT", "ID_PC_COMMAND", "ID_OUT_OF_FRAMES"};
    return source >= 0 && source <= 11 ? kNames[source] : nullptr;
}

const char* event_name(int16_t event) {
    switch (event) {
        case MotionCard::NO_EVENT: return "NO_EVENT";
        case MotionCard::NEW_FRAME: return "NEW_FRAME";
        case MotionCard::STOP_EVENT: return "STOP_EVENT";
        case MotionCard::E_STOP_EVENT: return "E_STOP_EVENT";
        case MotionCard::ABORT_EVENT: return "ABORT_EVENT";
        default: return nullptr;
    }
}

std::string message(MotionCard& card, int16_t code) {
    // The buffer has its full size before the call and is returned whole, so blanks the card
    // leaves in it stay in the line.
    std::string buffer(MotionCard::kMessageSize, ' ');
    card.error_msg(code, buffer);
    return buffer;
}

}  // namespace

void fill_axis_report(MotionCard& card, int16_t axis, std::vector<std::string>& text, bool read_amp_fault,
                      std::string (*number)(double)) {
    // Only grows the vector: lines a caller keeps beyond the eighth survive.
    if (text.size() < 8) text.resize(8);

    const int16_t source = card.axis_source(axis);
    const char* cause = source_name(source);
    text[0] = cause ? cause : "axis_source ERROR" + message(card, source);

    const int16_t s = card.axis_status(axis);
    // Each flag that is set writes the line anew: the last one shows.
    if (s & MotionCard::kStatusError) text[1] = "axis_status error: " + message(card, s);
    if (s & MotionCard::IN_SEQUENCE) text[1] = "axis_status: IN_SEQUENCE ";
    if (s & MotionCard::IN_POSITION) text[1] = "axis_status: IN_POSITION  ";
    if (s & MotionCard::IN_MOTION) text[1] = "axis_status: IN_MOTION ";
    if (s & MotionCard::DIRECTION) text[1] = "axis_status: DIRECTION  ";
    if (s & MotionCard::FRAMES_LEFT) text[1] = "axis_status: FRAMES_LEFT ";

    const int16_t event = card.axis_state(axis);
    const char* event_text = event_name(event);
    text[2] = event_text ? std::string("axis_status: ") + event_text : "axis_state ERROR" + message(card, event);

    double counts = 0;
    card.get_position(axis, counts);
    text[3] = "position:  " + number(counts);
    card.get_command(axis, counts);
    text[4] = "command:  " + number(counts);
    card.get_error(axis, counts);
    text[5] = "delta:  " + number(counts);

    int16_t level = 0;
    card.get_amp_enable(axis, level);
    text[6] = level != 0 ? "amp_enable:HIGH" : "amp_enable:LOW";
    // Cleared so that a fault left unread shows LOW and not the amplifier level just read.
    level = 0;
    if (read_amp_fault) card.get_amp_fault(axis, level);
    text[7] = level != 0 ? "amp_fault:HIGH" : "amp_fault:LOW";
}

namespace mod {

std::string AxisReport::axis_status_text(int16_t axis, std::vector<std::string>& text) {
    // With simulated hardware the fault input is not asked.
    fill_axis_report(*m.motion_card, axis, text, m.core.hardware_simulation == 0, numtext::plain);
    return text[0];
}

}  // namespace mod
