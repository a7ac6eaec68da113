// The serial labeller's status replies, through its label cycle: a labeller that never starts is
// asked for its status, and its reply arrives in pieces of any bytes (parted by NUL), one after
// the other. The reply is the first whole line that has come (line feeds before it aside, the
// CR or LF that ends it left out). When its 9th character is "N" the layout file goes out before
// anything is shown, and only then. A reply of at least two characters is shown as the status
// its second character names, once, and the cycle ends; a shorter one shows nothing and asks
// again. The labeller answers the first request only: without a status it is asked three times
// more (three in all when no whole line came) and then reported.
#include "FuzzMachine.h"
#include "ScriptedSerialPeer.h"
#include "ScriptedStationPeers.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedCard.h"
#include "stations/CLabel_Brady_Apollo.h"
#include "stations/CLaserLoader.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDoors = 16;
constexpr int32_t kPieceGapMs = 40;
const std::string kLayout = std::string("^XA\x1b") + "LAYOUT^XZ";
const std::string kRequest = "\x1bs";

// The first whole reply of the pieces arriving one after the other, and how many pieces it
// took.
std::optional<std::string> first_whole_reply(const std::vector<std::string>& pieces, size_t& taken) {
    std::string so_far;
    for (taken = 1; taken <= pieces.size(); ++taken) {
        so_far += pieces[taken - 1];
        const size_t start = so_far.find_first_not_of('\n');
        if (start == std::string::npos) continue;
        std::string reply = so_far.substr(start);
        if (reply.back() != '\r' && reply.back() != '\n') continue;
        while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) reply.pop_back();
        return reply;
    }
    taken = pieces.size();
    return std::nullopt;
}

std::string status_message(const std::string& reply) {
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

// What the program wrote to the labeller, as requests and layouts in order.
std::vector<std::string> said(std::string_view received) {
    std::vector<std::string> out;
    while (!received.empty()) {
        if (received.starts_with(kRequest)) {
            out.push_back(kRequest);
            received.remove_prefix(kRequest.size());
        } else if (received.starts_with(kLayout)) {
            out.push_back(kLayout);
            received.remove_prefix(kLayout.size());
        } else {
            out.push_back(std::string(received));
            break;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static SimulatedCard card(rig.clock);
    static SimulatedBoard board(&rig.clock);
    static const bool ready = [] {
        Machine& m = rig.m;
        m.settings.language_offset = 1000;
        m.motion_card = &card;
        m.core.motion_card_present = 1;
        m.port_io = &board;
        m.core.io_board_present = VB_TRUE;
        m.core.hardware_simulation = VB_FALSE;
        FUZZ_CHECK(m.Mquibo.init_quibo() == VB_TRUE);
        board.recording = false;
        board.set_input(11, true);
        board.set_input(kDoors, true);
        fs::create_directories(fuzz::scratch_dir() / "drives" / "C");
        fuzz::put(fuzz::scratch_dir() / "drives" / "C" / "Label.PRN", kLayout);
        m.settings.marker_system_code = 2;
        m.shuttle = std::make_unique<CLaserLoader>(m);
        return true;
    }();
    (void)ready;
    Machine& m = rig.m;
    rig.op.shown.clear();
    m.core.alarm_level = ALARM_NONE;
    m.shuttle->SetMarkerType(2);
    CLabel_Brady_Apollo& brady = *m.shuttle->LaserSystem.get<CLabel_Brady_Apollo>();

    std::vector<std::string> pieces;
    for (std::string& piece : fuzz::parts(fuzz::text(data, size), 16))
        if (!piece.empty()) pieces.push_back(std::move(piece));
    size_t taken = 0;
    const std::optional<std::string> reply = first_whole_reply(pieces, taken);
    ScriptedSerialPeer peer(rig.clock, 2);
    SerialPort& port = m.setup.MSComm1;
    port.backend = &peer;
    port.CommPort(2);
    port.Settings("9600,N,8,1");
    port.InputLen(0);
    port.PortOpen(true);
    int16_t result = 0;
    {
        ScriptedLabeller labeller(rig.pump, board);
        labeller.never_starts = true;
        // Long enough for three unanswered requests; a reply too short to name a status is
        // asked again for as long as the cycle runs.
        // The first request alone is answered, by the pieces up to its whole reply: the
        // labeller says nothing more.
        bool answered = false;
        const int32_t until = rig.clock.tick() + 20000;
        while ((result = brady.run_label_system()) != 2 && rig.clock.tick() - until < 0) {
            if (!answered && peer.received == kRequest) {
                answered = true;
                for (size_t i = 0; i < taken; ++i) peer.send(pieces[i], 20 + kPieceGapMs * static_cast<int32_t>(i));
            }
            rig.pump.process_pending();
        }
    }
    port.PortOpen(false);
    port.backend = nullptr;

    const std::vector<std::string> out = said(peer.received);
    FUZZ_CHECK(result == 2);
    if (!reply || reply->size() < 2) {
        // No status: asked again (three requests unanswered after the reply) and then reported.
        FUZZ_CHECK(out == std::vector<std::string>(reply ? 4 : 3, kRequest));
        FUZZ_CHECK(rig.op.shown.size() == 1 && rig.op.shown[0].text.find("does not answer") != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(brady.status_reply() == *reply);
    const bool layout = reply->size() >= 9 && (*reply)[8] == 'N';
    FUZZ_CHECK(out == (layout ? std::vector<std::string>{kRequest, kLayout} : std::vector<std::string>{kRequest}));
    FUZZ_CHECK(rig.op.shown.size() == 1);
    FUZZ_CHECK(rig.op.shown[0].text == status_message(*reply));
    FUZZ_CHECK(rig.op.shown[0].caption == "**** Alarm ****");
    FUZZ_CHECK(m.core.alarm_level == ALARM_ALARM);
    return 0;
}
