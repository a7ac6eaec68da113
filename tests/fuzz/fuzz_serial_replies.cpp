// Serial replies of the tape output unit's controller: replies of any bytes end the exchange
// without harm and with the port closed again; when nobody was told of a fault, the error
// description is made of the two replies. A command taken from data goes out only without
// control characters, as one frame of its own.
#include "FuzzMachine.h"
#include "ScriptedSerialPeer.h"
#include "stations/CStandAlloneSystem.h"

namespace {

std::string without_line_end(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

bool has_control_character(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// The controller's data memory reply as the description names it.
std::string memory_text(const std::string& reply) {
    const std::pair<const char*, const char*> known[] = {
        {"CC", "PLC ready"},
        {"00", "No Error"},
        {"20", "Memory Error"},
        {"30", "Scan Timer Error"},
        {"40", "No Program Error"},
        {"50", "Hardware Error in KV Base Unit"},
        {"51", "Hardware Error in KV Base Unit"},
        {"52", "Hardware Error in KV Base Unit"},
        {"53", "Hardware Error in KV Base Unit"},
        {"54", "Hardware Error in KV Base Unit"},
    };
    for (const auto& [code, text] : known)
        if (reply == code) return text;
    return "Not specified error";
}

// One exchange against a controller that answers the connection request.
template <class F>
void exchange(fuzz::MachineRig& rig, F&& f) {
    ScriptedSerialPeer peer(rig.clock, 2);
    peer.answer("CR", "CC\r\n", 5);
    SerialPort& port = rig.m.setup.MSComm1;
    port.backend = &peer;
    {
        CStandAlloneSystem unit(rig.m);
        unit.SerCommAvailable = VB_TRUE;
        f(peer, unit);
    }
    FUZZ_CHECK(!port.PortOpen());
    if (port.PortOpen()) port.PortOpen(false);
    port.backend = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    // The error number's reply, a NUL, the data memory's reply.
    const std::string_view in = fuzz::text(data, size);
    const size_t cut = in.find('\0');
    const std::string first(in.substr(0, cut)), second(cut == std::string_view::npos ? "" : in.substr(cut + 1));

    rig.reset();
    exchange(rig, [&](ScriptedSerialPeer& peer, CStandAlloneSystem& unit) {
        peer.answer("?E", first, 5);
        peer.answer("RD DM 999", second, 5);
        const std::string description = unit.getErrorDesc();
        if (rig.op.shown.empty())
            FUZZ_CHECK(description == without_line_end(first) + memory_text(without_line_end(second)));
        for (const std::string& c : peer.commands())
            FUZZ_CHECK(c == "CR" || c == "?E" || c == "RD DM 999" || c == "CQ");
    });

    rig.reset();
    exchange(rig, [&](ScriptedSerialPeer& peer, CStandAlloneSystem& unit) {
        peer.answer(first, "OK\r\n", 5);
        unit.sendCommand(first);
        if (has_control_character(first)) FUZZ_CHECK(peer.received.empty());
        for (const std::string& c : peer.commands()) FUZZ_CHECK(c == "CR" || c == first || c == "CQ");
    });
    return 0;
}
