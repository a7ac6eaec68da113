#include "stations/CLaser_Lasermark.h"

#include <cctype>

#include "stations/MachineStations.h"
#include "jobs/JobHelpers.h"
#include "platform/SerialPort.h"
#include "platform/Utf8.h"
#include "stations/MarkerPort.h"

namespace {

constexpr char kCR = '\r';

}  // namespace

int16_t CLaser_Lasermark::load_job(const std::string& job_name) {
    const std::string name = jobs::trim(job_name);
    // The name goes into a command frame: nothing in it may end or bend the frame.
    if (!jobs::is_plain_name(name)) {
        m.MWzAdds.message_box(m.MWzAdds.res_text(3307, {printable_bytes(name)}), MB_STYLE_OK, m.MWzAdds.res_text(1));
        return VB_FALSE;
    }
    SerialPort& port = m.setup.MSComm1;
    try {
        port.Input();
        reply_.clear();
        if (!m.core.hardware_simulation) port.Output("LOAD JOB " + name + kCR);
        return VB_TRUE;
    } catch (const SerialPortError& e) {
        m.MWzAdds.message_box(marker_port::error_text(e), MB_STYLE_OK, marker_port::kErrorTitle);
        return VB_FALSE;
    }
}

int16_t CLaser_Lasermark::mark_chip() {
    if (m.core.hardware_simulation) return 1;
    SerialPort& port = m.setup.MSComm1;
    port.Input();
    reply_.clear();
    port.Output(std::string("MARK") + kCR);
    return 1;
}

int16_t CLaser_Lasermark::mark_chip_done() {
    if (m.core.hardware_simulation) return VB_TRUE;
    SerialPort& port = m.setup.MSComm1;
    // The answer comes on the line: the step looks again after the input-poll period.
    m.clock.poll_inputs();
    if (port.InBufferCount() <= 0) return VB_FALSE;
    reply_ += port.Input();
    for (char& c : reply_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (reply_.find(kDoneWord) != std::string::npos) {
        // Whatever follows, the answer stays done until the next command.
        reply_ = kDoneWord;
        return VB_TRUE;
    }
    // Only the start of a word split across polls matters: a chattering laser cannot grow it.
    constexpr size_t kKeep = 3;
    if (reply_.size() > kKeep) reply_.erase(0, reply_.size() - kKeep);
    return VB_FALSE;
}

void CLaser_Lasermark::service_timer(std::string& state) {
    SerialPort& port = m.setup.MSComm1;
    if (port.PortOpen()) state += port.Input();
}
