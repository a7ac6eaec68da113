#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/Types.h"
#include "platform/SimulatedProgrammerHost.h"
#include "programmers/HandshakeFiles.h"

struct MachineProgrammers;

namespace mod {

// The state of a programmer's file handshake, by the files present.
enum HandshakeState : int16_t {
    HANDSHAKE_NO_FILES = 1,      // neither remote.bat nor remote.rpt
    HANDSHAKE_COMMAND_ONLY = 2,  // only remote.bat: the host works on the command
    HANDSHAKE_BOTH = 3,          // remote.bat and remote.rpt
    HANDSHAKE_REPORT_ONLY = 4,   // only remote.rpt: the report may be read
};

// The file handshake with the programmers' host software: per programmer a one-line command
// file remote.bat (present while the host works on the command) and a report file remote.rpt
// with one entry per socket. Also the start rule of chip insertion and removal.
class M_Pexo {
public:
    explicit M_Pexo(MachineProgrammers& m);

    // Builds the paths of remote.bat and remote.rpt for programmers 1..P. They follow the
    // programmer simulation afterwards: a change of it builds them again before the next use.
    void set_handshake_files();
    // Programmer n's handshake directory on the share, as a path text (outside simulation).
    std::string handshake_directory(int16_t programmer) const;
    // Where a host software finds each programmer's files, as native paths.
    std::vector<SimulatedProgrammerHost::Programmer> host_places();
    // Replaces remote.bat with the text as one line; true when written. In programmer
    // simulation nothing is written (false). A command that cannot be written is told to the
    // operator (and logged), once until a command to that programmer is written again.
    vbool write_command(int16_t programmer, const std::string& text);
    // True when remote.rpt was deleted.
    vbool delete_report(int16_t programmer);
    // True when the file exists with a length above 0.
    vbool command_file_exists(int16_t programmer);
    vbool report_file_exists(int16_t programmer);
    // Which of the programmer's two files are there (a HandshakeState).
    int16_t handshake_state(int16_t programmer);
    // Applies the programmer's files to its sockets.
    void read_report(int16_t programmer);
    // Reads the next programmer in turn, at most once per HandshakeTimer ms.
    void poll_next_programmer();
    int16_t poll_all_programmers();
    vbool load_program() { return VB_TRUE; }

    // True when every socket of the programmer is loaded, disabled, or empty with no further
    // chip to come; keeps site_in_filling for a four-socket site.
    vbool all_sockets_ready(int16_t programmer);
    void insert_chip(int16_t programmer, int16_t socket);
    void remove_chip(int16_t programmer, int16_t socket);
    // The sockets of the programmer that hold a chip in programming while no command of theirs is
    // pending (an end of the program sent QUIT in its place): a report that answers their start is
    // read first, and only those whose result is not in are started again as when the site's last
    // socket was loaded.
    void resume_programming(int16_t programmer);

    // The entries of a report as the host writes them: delimited fields, at most max_entries.
    static std::vector<std::string> report_entries(const std::string& bytes, size_t max_entries);
    // The same in place: views into bytes, written to entries; their count.
    static size_t report_entries(std::string_view bytes, std::string_view* entries, size_t max_entries);

    // A report holds one short line per socket; a larger file is no report and is not read.
    static constexpr size_t kReportLimit = 64 * 1024;

private:
    bool programmer_known(int16_t programmer, const char* routine) const;
    bool socket_in(int16_t programmer, std::initializer_list<int16_t> codes, bool all) const;
    int16_t status(int16_t programmer, int socket) const;
    bool four_socket_site(int16_t programmer) const;
    int16_t loaded_mask(int16_t programmer) const;
    void delete_report_surely(int16_t programmer);
    // Writes a start command; false when it could not be written.
    bool write_start(int16_t programmer, const std::string& command);
    // The chips of the mask were never started: they stay as ERROR and the programmer takes no
    // more chips.
    void start_not_written(int16_t programmer, int16_t mask);
    void build_handshake_paths();
    void follow_simulation();
    std::filesystem::path file(int16_t programmer, HandshakeFiles::Which which);
    // The handshake state (as handshake_state) and, for the report's reading, its path and what
    // stands there.
    int16_t handshake_state(int16_t programmer, const std::filesystem::path** report_path,
                            file_calls::Status* report_status);
    // Something else than a file in the place of a programmer's result file is never read: told by
    // name, once while it stands there.
    void tell_report_no_file(int16_t programmer, const std::filesystem::path& path, const file_calls::Status& report);

    MachineProgrammers& m;
    HandshakeFiles files_;
    std::vector<bool> too_large_told_;
    std::vector<bool> unreadable_told_;
    std::vector<bool> no_file_told_;
    std::vector<bool> write_failure_told_;
    // The last command this program wrote to each programmer; empty before the first.
    std::vector<std::string> last_command_;
    std::string report_bytes_;
};

}  // namespace mod
