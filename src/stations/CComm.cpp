#include "stations/CComm.h"

#include "stations/MachineStations.h"
#include "platform/SerialPort.h"
#include "platform/Utf8.h"

void CComm::open_port() {
    port_.CommPort(2);
    port_.Settings(kSettings);
    port_.InputLen(0);
    port_.Handshaking(SerialPort::comRTS);
    port_.RTSEnable(true);
    port_.PortOpen(true);
}

void CComm::close_port() {
    port_.Break(true);
    port_.PortOpen(false);
}

bool CComm::reply_is_whole(std::string_view reply) {
    return reply.size() >= 2 && reply.substr(reply.size() - 2) == "\r\n";
}

std::optional<std::string> CComm::getOrPutData(const std::string& Command) {
    port_.Output(Command);
    const int32_t start = m.get_tick();
    std::string reply;
    for (;;) {
        // The reply comes on the line: the loop looks again after the input-poll period.
        m.clock.poll_inputs();
        m.pump.process_pending();
        reply += port_.Input();
        // A part of a reply is no answer.
        if (reply_is_whole(reply)) return reply;
        if (Clock::elapsed(start, m.get_tick()) > kReplyTimeoutMs) break;
    }
    std::string sent = Command;
    while (!sent.empty() && (sent.back() == '\r' || sent.back() == '\n')) sent.pop_back();
    const auto& w = m.MWzAdds;
    const std::string within = std::to_string(kReplyTimeoutMs);
    m.MWzAdds.message_box(reply.empty() ? w.res_text(3301, {printable_bytes(sent), within})
                                        : w.res_text(3302, {printable_bytes(sent), within, printable_bytes(reply)}),
                          MB_STYLE_OK, w.res_text(1));
    return std::nullopt;
}

bool CComm::drain(size_t bytes) {
    const int32_t start = m.get_tick();
    while (port_.OutBufferCount() > 0) {
        if (Clock::elapsed(start, m.get_tick()) > kSendTimeoutMs) {
            m.MWzAdds.message_box(m.MWzAdds.res_text(3303, {std::to_string(kSendTimeoutMs)}), MB_STYLE_OK,
                                  m.MWzAdds.res_text(1));
            return false;
        }
        m.pump.process_pending();
    }
    // What the port counts as sent may still stand in the line's transmitter: as long as
    // those characters take on the line.
    const auto line = SerialLine::parse(port_.Settings());
    if (line && line->baud > 0) {
        const int64_t bits = 1 + line->data_bits + (line->parity == 'N' ? 0 : 1) + (line->stop_halves + 1) / 2;
        m.Mquibo.wait_ms(
            static_cast<int32_t>((static_cast<int64_t>(bytes) * bits * 1000 + line->baud - 1) / line->baud));
    }
    return true;
}

bool CComm::establishComm(const std::string& StartCommunicationCmd) {
    exchanging_ = true;
    opened_here_ = !port_.PortOpen();
    if (opened_here_) {
        open_port();
    } else {
        // The set-up window opened the port for a marker at its own parity: the controller
        // gets its own for this exchange.
        saved_settings_ = port_.Settings();
        port_.Settings(kSettings);
    }
    port_.Break(true);
    m.Mquibo.wait_ms(130);
    port_.Break(false);
    m.Mquibo.wait_ms(20);
    for (int attempt = 0; attempt < kConnectTries; ++attempt) {
        const auto reply = getOrPutData(StartCommunicationCmd);
        if (!reply) return false;
        if (*reply == "CC\r\n") return true;
    }
    m.MWzAdds.message_box(m.MWzAdds.res_text(3304), MB_STYLE_OK, m.MWzAdds.res_text(1));
    return false;
}

void CComm::finishComm(const std::string& EndCommunicationCmd) {
    if (!exchanging_) return;
    exchanging_ = false;
    if (!port_.PortOpen()) return;
    port_.Output(EndCommunicationCmd);
    // The end command goes out at the controller's line settings, before a break or the
    // marker's settings could spoil it.
    drain(EndCommunicationCmd.size());
    if (opened_here_) {
        close_port();
    } else {
        port_.Settings(saved_settings_);
    }
    opened_here_ = false;
}
