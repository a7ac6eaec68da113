#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/Types.h"

struct MachineCore;

// Text numbers of the message windows' usual titles.
constexpr int16_t kCaptionAttention = 1;  // "Attention"
constexpr int16_t kCaptionAlarm = 37;     // "**** Alarm ****"

namespace mod {

// Shared helpers: settings reads, operator texts and the system's message window.
class MWzAdds {
public:
    explicit MWzAdds(MachineCore& m) : m(m) {}

    // The profile reader's buffer: a value never reaches this many characters.
    static constexpr int kProfileBuffer = 256;

    std::string read_ini_value(const std::string& section, const std::string& key, const std::string& def, int16_t size,
                               const std::string& file) const;
    std::string read_setting(const std::string& key, const std::string& def, int16_t size) const;

    // The operator text of that number in the configured language; a missing text gives the
    // number followed by "=???".
    std::string res_text(int16_t number) const;
    // The same text with its placeholders %1 .. %9 filled with the values (a file name, a number,
    // a description: each inserted as it is), wherever the language puts them.
    std::string res_text(int16_t number, std::initializer_list<std::string_view> values) const;
    // Shows the message window and returns the answer code; 0 when another window is open.
    int16_t message_box(const std::string& text, int16_t style, const std::string& title);

    // Labels printed ahead into the label loop (package record 341).
    int16_t labels_in_loop() const;
    // True when the programmers are driven through the file handshake: the make is exactly
    // "Pexo".
    vbool is_pexo() const;

    // The status snapshot and the tray watch work over the areas (AreaWatch, on the devices'
    // floor); these two reach them through the machine's device hooks.
    // Rewrites the status snapshot remote.sts in the program directory for an outside monitor:
    // the alarm state and the status of socket 1 of programmer sites 1 to 12. False when the
    // file could not be written, and when more than 12 sites are configured (the file then
    // keeps its contents).
    vbool write_remote_status();
    // One pass of the tray watch while trays are in use: a tray put in gets all its positions
    // reset, a tray taken out is marked absent, with a warning when it held unfinished chips.
    void check_trays();

    // The largest travel-time file read. The writer's table is 1600 lines of at most "-32768" and
    // CR LF, 12,800 bytes; a line of more than 64 characters is no number to the reader, so no
    // table can use more than 1600 lines of 64 characters and CR LF, 105,600 bytes. A file past
    // this bound is no table, and would hold the window thread while it is read.
    static constexpr size_t kTravelTimesLimit = 256 * 1024;

    // The travel-time table in the file at path: 1600 lines of one number, element (a, b) on
    // line (a - 1) * 40 + b. A missing file, a line that is no 16-bit number and lines past
    // the end of the file leave their elements as they were. A file that is there and is not
    // read (no regular file, past the bound, unreadable) is told, to the operator and the event
    // log, and every element it would give is 0, as without the file.
    void load_travel_times(const std::string& path);
    // Replaces the file at path with the table; false when it could not be written (the old
    // file is kept), for the caller to tell.
    bool save_travel_times(const std::string& path);

private:
    MachineCore& m;
};

// While it lives (and `on`), the OK messages of the start's look through a program directory
// without its settings file, or one that cannot be written, go to the error output instead of a
// window each; at its end they are logged, where an event log works. Questions are still asked.
class FindingsElsewhere {
public:
    FindingsElsewhere(MachineCore& m, bool on);
    ~FindingsElsewhere();
    FindingsElsewhere(const FindingsElsewhere&) = delete;
    FindingsElsewhere& operator=(const FindingsElsewhere&) = delete;

private:
    MachineCore& m;
    bool on_;
};

}  // namespace mod
