// Serial replies of the marker and the labeller. The laser marker's answer, in pieces of any
// bytes (parted by NUL) that arrive poll by poll: the marking is done at the first poll by
// which the whole answer so far holds "DONE" in any letter case, and not before. The
// labeller's status reply of any bytes: a message exactly when it holds a status character,
// made of that character alone.
#include <cctype>

#include "FuzzMachine.h"
#include "ScriptedSerialPeer.h"
#include "stations/CLabel_Brady_Apollo.h"
#include "stations/CLaserLoader.h"
#include "stations/CLaser_Lasermark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static CLaserLoader shuttle(rig.m);
    const std::string_view in = fuzz::text(data, size);

    const std::string status(in.substr(0, std::min<size_t>(in.size(), 16)));
    const std::string message = CLabel_Brady_Apollo::status_text(status);
    FUZZ_CHECK(message.empty() == (status.size() < 2));
    FUZZ_CHECK(message == CLabel_Brady_Apollo::status_text(status.substr(0, std::min<size_t>(status.size(), 2))));

    ScriptedSerialPeer peer(rig.clock, 2);
    SerialPort& port = rig.m.setup.MSComm1;
    port.backend = &peer;
    port.CommPort(2);
    port.PortOpen(true);
    {
        CLaser_Lasermark laser(rig.m, shuttle);
        laser.mark_chip();
        std::string said;
        for (const std::string& piece : fuzz::parts(in, 16)) {
            if (piece.empty()) continue;  // nothing arrives: nothing to poll
            peer.send(piece);
            said += piece;
            std::string upper = said;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const bool done = laser.mark_chip_done() != 0;
            FUZZ_CHECK(done == (upper.find(CLaser_Lasermark::kDoneWord) != std::string::npos));
            if (done) break;
        }
    }
    port.PortOpen(false);
    port.backend = nullptr;
    return 0;
}
