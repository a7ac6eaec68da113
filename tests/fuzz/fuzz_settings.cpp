// The settings file: any bytes read in one pass without harm. The pass gives each key what the
// per-key reader gives and the drive map what a map reading the file itself gives: one reading
// rule. A file that cannot serve whole is told, and then no image is saved over the last one;
// a file that is not told holds its section and the number of programmer sites.
#include "FuzzMachine.h"
#include "core/CoreState.h"
#include "core/ProgramStart.h"
#include "platform/LegacyValues.h"
#include "platform/PathMap.h"
#include "platform/ProfileFile.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        rig.install_event_log();
        return true;
    }();
    (void)ready;
    rig.reset();
    Machine& m = rig.m;
    const fs::path ini = fuzz::scratch_dir() / "winorvel.ini";
    fuzz::put(ini, fuzz::text(data, size));
    m.settings = Settings{};
    // A fault is told once while it lasts: each input is read as by a program just started.
    m.core.settings_fault_told.clear();
    // A fault is told before the file names its language: in the one the settings begin with.
    const auto beginning_of = [&](int16_t text) {
        const std::string t = m.MWzAdds.res_text(text, {"\x01", "\x01"});
        return t.substr(0, t.find('\x01'));
    };
    const std::string some_keys = beginning_of(3005), no_keys = beginning_of(3006);
    m.program_start.read_ini_settings();

    bool told = false;
    for (const Prompt& p : rig.op.shown) told = told || p.text.starts_with(some_keys) || p.text.starts_with(no_keys);
    FUZZ_CHECK(told == !m.settings.file_fault.empty());
    // The key is there when two different defaults read back the same: any one default may be
    // the value the file holds.
    if (!told) {
        FUZZ_CHECK(profile::read(ini, "Orvel", "TotalProgrammers", "\x01", 256) ==
                   profile::read(ini, "Orvel", "TotalProgrammers", "\x02", 256));
    }

    // One reading rule: the pass against the per-key reader (the passwords are rewritten as
    // hashes on their way, so they are left out).
    auto& w = m.MWzAdds;
    const Settings& s = m.settings;
    FUZZ_CHECK(s.ProgrammerManufactury == w.read_setting("ProgrammerManufactury", "Pexo", 10));
    FUZZ_CHECK(s.NetWorkDirectory == w.read_setting("NetWorkDirectory", "M:", 80));
    FUZZ_CHECK(s.VisionSystem == w.read_setting("VisionSystem", "NONE", 20));
    const std::string mode = w.read_setting("Orvel_MODE", "A", 2);
    FUZZ_CHECK(s.Orvel_MODE == (mode.empty() ? ' ' : mode[0]));
    const std::pair<const char*, vbool> switches[] = {
        {"PrecisorInstalled", s.PrecisorInstalled},       {"UseTrayClamps", s.UseTrayClamps},
        {"TapeAdvanceInstalled", s.TapeAdvanceInstalled}, {"InkMarkerInstalled", s.InkMarkerInstalled},
        {"IgnoreLaserCupVacuum", s.IgnoreLaserCupVacuum},
    };
    for (const auto& [key, value] : switches)
        FUZZ_CHECK(value == vb(upper_case(w.read_setting(key, "FALSE", 6)) == "TRUE"));
    const PathMap own(fuzz::scratch_dir());
    for (char letter = 'A'; letter <= 'Z'; ++letter) FUZZ_CHECK(own.drive_root(letter) == m.paths.drive_root(letter));

    // Settings that are not the file's own never replace the image.
    if (told) {
        const fs::path image = fuzz::scratch_dir() / "machstat.img";
        fuzz::put(image, "the last good image\r\n");
        m.Morvel.save_machine_image();
        FUZZ_CHECK(fuzz::read_bytes(image) == "the last good image\r\n");
    }
    return 0;
}
