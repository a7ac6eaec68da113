/*
 * Talks to the tape output unit in two ways: digital lines carry ready, error and part-ready, and
 * a serial link carries queries and commands. Each serial exchange opens the talk, sends its
 * requests and closes the talk through a guard object, whichever return is taken. The tape
 * distances come from the active job's settings file, not over the link.
 */
#include "stations/CStandAlloneSystem.h"

#include <cstdint>
#include <string>

#include "stations/MachineStations.h"
#include "core/SettingsFile.h"
#include "jobs/CStdJob.h"
#include "jobs/JobHelpers.h"
#include "motion_io/IoPointMap.h"
#include "platform/SerialPort.h"
#include "stations/CComm.h"

namespace {

// The controller's line end is no part of its answer.
std::string without_line_end(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

// Ends the talk with the controller however the exchange ends; a port that fails while it is
// ended has nothing more to tell.
struct EndOfTalk {
    // The guard only borrows the link, which must outlive it.
    CComm& c;
    // An exception leaving a destructor would end the program, so a port error stops here.
    ~EndOfTalk() {
        try {
            c.finishComm(CStandAlloneSystem::kEndCommunication);
        } catch (const SerialPortError&) {
        }
    }
};

bool has_control_character(const std::string& s) {
    // Without the cast, bytes from 0x80 up are negative where char is signed and would pass for
    // control characters.
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

CStandAlloneSystem::CStandAlloneSystem(MachineStations& m)
    : UnitUsed(m.settings.TapeOutputInstalled), comm(std::make_unique<CComm>(m, m.setup.MSComm1)), m(m) {}

CStandAlloneSystem::~CStandAlloneSystem() = default;

vbool CStandAlloneSystem::isReady() { return vb(m.Mquibo.port_bit(3, 6, io::kRead) == 0); }

vbool CStandAlloneSystem::hasError() { return vb(m.Mquibo.port_bit(3, 7, io::kRead) == 0); }

// The line is active low: VB_TRUE writes 0, any other value 1.
void CStandAlloneSystem::PartReadyAtUnit(vbool v) {
    m.Mquibo.port_bit(6, 7, v == VB_TRUE ? 0 : 1);
    part_ready_ = v;
}

std::string CStandAlloneSystem::error_text(const std::string& text) {
    if (text == "CC") return "PLC ready";
    if (text == "00") return "No Error";
    if (text == "20") return "Memory Error";
    if (text == "30") return "Scan Timer Error";
    if (text == "40") return "No Program Error";
    if (text == "50" || text == "51" || text == "52" || text == "53" || text == "54")
        return "Hardware Error in KV Base Unit";
    return "Not specified error";
}

std::string CStandAlloneSystem::getErrorDesc() {
    if (!SerCommAvailable) return {};
    // Created before the talk is opened, so the end is sent even when opening fails.
    const EndOfTalk finish{*comm};
    if (!comm->establishComm(kStartCommunication)) return {};
    const auto error = comm->getOrPutData(kErrorQuery);
    if (!error) return {};
    ErrorDescriptionNo = without_line_end(*error);
    const auto memory = comm->getOrPutData(std::string(kDataRead) + " 999\r");
    if (!memory) return {};
    // error_text compares whole strings: "00\r\n" has to become "00" to give "No Error".
    data_memory_reply = without_line_end(*memory);
    return ErrorDescriptionNo + error_text(data_memory_reply);
}

std::string CStandAlloneSystem::sendCommand(const std::string& UserCmd) {
    // A carriage return or other control character in the command would end or bend the frame.
    if (has_control_character(UserCmd)) {
        m.MWzAdds.message_box(m.MWzAdds.res_text(3308), MB_STYLE_OK, m.MWzAdds.res_text(1));
        return {};
    }
    const EndOfTalk finish{*comm};
    if (!comm->establishComm(kStartCommunication)) return {};
    // The answer keeps its line end here, and a failed exchange gives an empty string.
    return comm->getOrPutData(UserCmd + "\r").value_or("");
}

// The argument is ignored; the file is the one ActJobINI names.
void CStandAlloneSystem::loadDataFromJobfile(const std::string&) {
    const std::string ini = m.CStdJob->ActJobINI();
    // A value that is no 16-bit number is read as 0, and told.
    auto number = [&](const char* key, const char* def) -> int16_t {
        // A whole number outside -32768 to 32767 is refused too: 40000 is logged and gives 0, not
        // the default.
        const ini::NumberRead n = ini::read_number_as(m, "TapeOutput", key, def, 6, ini, ini::NumberForm::Whole);
        if (n.value && *n.value >= INT16_MIN && *n.value <= INT16_MAX) return static_cast<int16_t>(*n.value);
        m.event_log.log_error("Tape output: " + std::string(key) + " = \"" + jobs::trim(n.text) + "\" in " + ini +
                              " is no 16-bit number: 0 used");
        return 0;
    };
    XDistance = number("TapeXDist", "10000");
    z_distance_ = number("TapeZDist", "200");
}
