#pragma once
#include <cstdint>
#include <memory>
#include <string>

class Clock;

// The port I/O driver of the I/O board: open, one byte in, one byte out, close.
// Whatever the backend, only the board's 16 addresses from 0x500 are ever reached: any other
// address, or a handle that is not the open one, reads nothing and writes nothing.
class PortIo {
public:
    static constexpr uint16_t kBoardBase = 0x500;
    static constexpr uint16_t kBoardSize = 16;
    // Reasons for a failed open, as the driver reports them.
    static constexpr uint32_t kParameterError = 0x2C000002;
    static constexpr uint32_t kInitialiseError = 0x2C000001;

    static bool on_board(uint16_t address) { return address >= kBoardBase && address < kBoardBase + kBoardSize; }

    virtual ~PortIo() = default;

    // A non-zero handle, or 0 with the reason in last_error().
    uint32_t open();
    uint32_t last_error() const { return last_error_; }
    // Fills value with the byte read; leaves it as the caller preset it when nothing is read.
    void in(uint32_t handle, uint16_t address, uint8_t& value);
    void out(uint32_t handle, uint16_t address, uint8_t value);
    void close(uint32_t handle);
    bool is_open() const { return handle_ != 0; }

    // The backend named by a start-up choice: "hardware" (the default) or "sim" with optional
    // faults after a colon, separated by commas: "silent", "no-air", "open-error=HEX".
    // Null with a reason in error when the choice is not understood.
    static std::unique_ptr<PortIo> make(const std::string& choice, const Clock& clock, std::string& error);

protected:
    // True when the addresses could be claimed; otherwise the reason goes to error.
    virtual bool claim(uint32_t& error) = 0;
    virtual void release() = 0;
    virtual uint8_t read(uint16_t address) = 0;
    virtual void write(uint16_t address, uint8_t value) = 0;

private:
    uint32_t handle_ = 0;
    uint32_t last_handle_ = 0;
    uint32_t last_error_ = 0;
};

// The board on this PC's own I/O ports (needs the right to reach them, as root does).
class LinuxPortIo final : public PortIo {
public:
    ~LinuxPortIo() override;

protected:
    bool claim(uint32_t& error) override;
    void release() override;
    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;

private:
    bool claimed_ = false;
};
