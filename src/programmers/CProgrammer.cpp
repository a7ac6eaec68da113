/*
 * Passes each request on to the file handshake, the socket tables, the settings or the poll
 * window, which are all reached through m; the object keeps no state of its own. Status and result
 * codes are read from the tables, and Setstatus writes them together so that they agree.
 */
#include "programmers/CProgrammer.h"

#include "areas/AreaTypes.h"
#include "programmers/MachineProgrammers.h"
#include "platform/LegacyValues.h"

// m is still used here, so it must outlive this object.
CProgrammer::~CProgrammer() { m.FProgrammer.unload(); }

int16_t CProgrammer::InsertChip(int16_t which_programmer, int16_t which_device) {
    m.M_Pexo.insert_chip(which_programmer, which_device);
    return 1;
}

vbool CProgrammer::sendCommand(int16_t which_programmer, const std::string& cmd) {
    return m.M_Pexo.write_command(which_programmer, std::string(trim_spaces(cmd)));
}

// Nothing is loaded here and the answer is fixed; SelectProgram calls this when a name has
// changed.
vbool CProgrammer::LoadProgram(int16_t) { return VB_TRUE; }

vbool CProgrammer::DeletResult(int16_t which_programmer) { return m.M_Pexo.delete_report(which_programmer); }

vbool CProgrammer::RemoveChip(int16_t which_programmer, int16_t which_device) {
    m.M_Pexo.remove_chip(which_programmer, which_device);
    return VB_TRUE;
}

int16_t CProgrammer::Getstatus(int16_t which_programmer, int16_t which_device) {
    // Outside the tables there is no value to read; the 0 returned then looks like a stored 0, and
    // only the report tells them apart.
    if (auto s = m.programmers.status(which_programmer, which_device)) return *s;
    m.report_fault("CProgrammer.Getstatus: programmer " + std::to_string(which_programmer) + ", socket " +
                   std::to_string(which_device) + " outside the tables");
    return 0;
}

int16_t CProgrammer::GetResponse(int16_t which_programmer, int16_t which_device) {
    if (auto s = m.programmers.response(which_programmer, which_device)) return *s;
    m.report_fault("CProgrammer.GetResponse: programmer " + std::to_string(which_programmer) + ", socket " +
                   std::to_string(which_device) + " outside the tables");
    return 0;
}

void CProgrammer::SetProgrammerSimulationMode(int16_t which_programmer, int32_t sim) {
    ProgrammerState& t = m.programmers;
    // Only the programmer number matters, so socket 0 is used for the test. It must come before
    // the cast, which would turn a negative number into a huge index.
    if (t.in_tables(which_programmer, 0)) t.simulated_time[static_cast<size_t>(which_programmer)] = sim;
}

void CProgrammer::SetMaxSockets(int16_t programmers) {
    if (!m.programmers.set_programmer_count(programmers))
        m.report_fault("CProgrammer.SetMaxSockets: " + std::to_string(programmers) + " programmers refused");
}

void CProgrammer::SetProzent(int16_t prz) { m.programmers.pass_percentage = prz; }

void CProgrammer::SetProgrammerManufactury(const std::string& pm) {
    m.settings.ProgrammerManufactury = std::string(trim_spaces(pm));
    // The call is given no name, so the setting is stored before it.
    m.M_Pexo.set_handshake_files();
}

void CProgrammer::SetGetstatusTimerInteval(int32_t iv) { m.FProgrammer.set_interval(iv); }

void CProgrammer::SetSTX_File(const std::string& stxfile) { m.programmers.stx_file = stxfile; }

void CProgrammer::Setstatus(int16_t which_programmer, int16_t which_socket, int16_t st) {
    ProgrammerState& t = m.programmers;
    // When the tables refuse the status, the two codes stay untouched as well.
    if (!t.set_status(which_programmer, which_socket, st)) return;
    auto set_codes = [&](SocketResponse reported, SocketResponse response) {
        t.set_reported(which_programmer, which_socket, reported);
        t.set_response(which_programmer, which_socket, response);
    };
    // An empty socket is the one case where the codes differ: reported as a pass, but with no
    // response. A status not listed here leaves both codes as they were.
    if (st == EMPTY)
        set_codes(RESPONSE_PASS, RESPONSE_NONE);
    else if (st == PASS)
        set_codes(RESPONSE_PASS, RESPONSE_PASS);
    else if (statuses::plain_fail(st))
        set_codes(RESPONSE_FAIL, RESPONSE_FAIL);
    else if (st == FAIL_CONTINUITY)
        set_codes(RESPONSE_CONTINUITY, RESPONSE_CONTINUITY);
}

void CProgrammer::SelectProgram(int16_t which_programmer, const std::string& program_file) {
    ProgrammerState& t = m.programmers;
    if (!t.in_tables(which_programmer, 0)) return;
    std::string& stored = t.program_names[static_cast<size_t>(which_programmer)];
    std::string name(trim_spaces(program_file));
    // Names are stored at exactly 16 bytes: "TEST" gets 12 spaces, and a longer name loses its
    // end. Two names alike in their first 16 bytes therefore count as the same program.
    name.resize(16, ' ');
    if (name == stored) return;
    stored = name;
    LoadProgram(which_programmer);
}

void CProgrammer::SetNetWorkDirectory(const std::string& dir) {
    // Only stored: unlike SetProgrammerManufactury, this does not set the handshake files again.
    m.settings.NetWorkDirectory = std::string(trim_spaces(dir));
}
