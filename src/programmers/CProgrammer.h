#pragma once
#include <cstdint>
#include <string>

#include "core/Types.h"

struct MachineProgrammers;

// The programmer object: a thin front over the file handshake and the system-wide socket
// tables (Machine::programmers). One exists while the programmers are started; releasing it
// unloads the poll window.
class CProgrammer {
public:
    explicit CProgrammer(MachineProgrammers& m) : m(m) {}
    ~CProgrammer();
    CProgrammer(const CProgrammer&) = delete;
    CProgrammer& operator=(const CProgrammer&) = delete;

    int16_t InsertChip(int16_t which_programmer, int16_t which_device);
    vbool sendCommand(int16_t which_programmer, const std::string& cmd);
    vbool LoadProgram(int16_t which_programmer);
    vbool DeletResult(int16_t which_programmer);
    vbool RemoveChip(int16_t which_programmer, int16_t which_device);
    // The socket's status and result code; 0 (with a diagnostic) outside the tables.
    int16_t Getstatus(int16_t which_programmer, int16_t which_device);
    int16_t GetResponse(int16_t which_programmer, int16_t which_device);
    void SetProgrammerSimulationMode(int16_t which_programmer, int32_t sim);
    void SetMaxSockets(int16_t programmers);
    void SetProzent(int16_t prz);
    void SetProgrammerManufactury(const std::string& pm);
    void SetGetstatusTimerInteval(int32_t iv);
    void SetSTX_File(const std::string& stxfile);
    void Setstatus(int16_t which_programmer, int16_t which_socket, int16_t st);
    void SelectProgram(int16_t which_programmer, const std::string& program_file);
    void SetNetWorkDirectory(const std::string& dir);

private:
    MachineProgrammers& m;
};
