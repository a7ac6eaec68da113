/*
 * Gives out one handle at a time for the I/O board's port range and lets bytes through only for
 * that handle and those addresses. The public calls check and keep the handle, then leave the work
 * to a backend's claim, read, write and release: either the processor's real ports or the
 * simulated board, as chosen at start-up. A caller must open first; calls with a stale handle are
 * dropped without an error.
 */
#include "platform/PortIo.h"

#include <cerrno>

#include "platform/SimChoice.h"
#include "platform/SimulatedBoard.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ORVEL_HAS_PORT_IO 1
#else
#define ORVEL_HAS_PORT_IO 0
#endif

uint32_t PortIo::open() {
    // Opening again while open hands back the same handle without another claim, so a single close
    // ends it for every holder.
    if (handle_ != 0) return handle_;
    uint32_t error = 0;
    if (!claim(error)) {
        last_error_ = error;
        return 0;
    }
    last_error_ = 0;
    // A new handle each time, so a handle kept from before a close is never taken for the open one.
    last_handle_ = last_handle_ + 1 == 0 ? 1 : last_handle_ + 1;
    handle_ = last_handle_;
    return handle_;
}

void PortIo::in(uint32_t handle, uint16_t address, uint8_t& value) {
    if (handle == 0 || handle != handle_ || !on_board(address)) return;
    value = read(address);
}

void PortIo::out(uint32_t handle, uint16_t address, uint8_t value) {
    if (handle == 0 || handle != handle_ || !on_board(address)) return;
    write(address, value);
}

void PortIo::close(uint32_t handle) {
    if (handle == 0 || handle != handle_) return;
    release();
    handle_ = 0;
}

LinuxPortIo::~LinuxPortIo() {
    // Done here because the base destructor runs too late to reach this class's release.
    if (claimed_) release();
}

bool LinuxPortIo::claim(uint32_t& error) {
#if ORVEL_HAS_PORT_IO
    // The right to the ports belongs to the calling thread, not to the whole process.
    if (ioperm(kBoardBase, kBoardSize, 1) == 0) {
        claimed_ = true;
        return true;
    }
    switch (errno) {
        case EINVAL: error = kParameterError; break;
        case EPERM:
        case EACCES:
        case EIO:
        case ENOSYS: error = kInitialiseError; break;
        default: error = static_cast<uint32_t>(errno); break;
    }
    return false;
#else
    error = kInitialiseError;  // no port instructions on this processor
    return false;
#endif
}

void LinuxPortIo::release() {
#if ORVEL_HAS_PORT_IO
    if (claimed_) ioperm(kBoardBase, kBoardSize, 0);
#endif
    claimed_ = false;
}

uint8_t LinuxPortIo::read(uint16_t address) {
#if ORVEL_HAS_PORT_IO
    // A port instruction without the granted right would end the program with a signal, hence the
    // check.
    return claimed_ ? inb(address) : 0;
#else
    (void)address;
    return 0;
#endif
}

void LinuxPortIo::write(uint16_t address, uint8_t value) {
#if ORVEL_HAS_PORT_IO
    if (claimed_) outb(value, address);
#else
    (void)address;
    (void)value;
#endif
}

namespace {
bool parse_hex(const std::string& s, uint32_t& out) {
    // Eight hex digits are the most that 32 bits hold, so v cannot overflow below; "1F" gives 1,
    // then 1 * 16 + 15 = 31.
    if (s.empty() || s.size() > 8) return false;
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}
}  // namespace

std::unique_ptr<PortIo> PortIo::make(const std::string& choice, const Clock& clock, std::string& error) {
    if (choice.empty() || choice == "hardware") return std::make_unique<LinuxPortIo>();
    if (!sim_choice::names_simulation(choice)) {
        error = "unknown I/O board \"" + choice + "\" (hardware or sim)";
        return nullptr;
    }
    auto board = std::make_unique<SimulatedBoard>(&clock);
    // The program runs for days on it: the test record would grow without end.
    board->recording = false;
    for (const std::string_view item : sim_choice::faults(choice)) {
        const std::string f(item);
        uint32_t code = 0;
        if (f == "silent") {
            board->hold_busy(true);
        } else if (f == "no-air") {
            board->set_main_air(false);
        } else if (f.rfind("open-error=", 0) == 0 && parse_hex(f.substr(11), code) && code != 0) {
            board->fail_open(code);
        } else {
            // An "open-error=" whose number is unreadable or 0 ends up here too; 0 stands for no
            // error in last_error().
            error = "unknown fault \"" + f + "\" of the simulated I/O board (silent, no-air, open-error=HEX)";
            return nullptr;
        }
    }
    return board;
}
