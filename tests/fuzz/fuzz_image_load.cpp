// The machine status image of any bytes, loaded into the demo deck: refused with a message it
// restores nothing; loaded, what it gave is saved and reads back the same.
#include "FuzzMachine.h"
#include "core/Morvel.h"

namespace fs = std::filesystem;

namespace {

fs::path image() { return fuzz::scratch_dir() / "machstat.img"; }

// The deck's state as the image's writer gives it.
std::string state(Machine& m) {
    fs::remove(image());
    m.Morvel.save_machine_image();
    return fuzz::read_bytes(image());
}

void fresh_areas(Machine& m) {
    m.Morvel.create_trays();
    m.Morvel.create_tubes();
    m.Morvel.create_programmer_sites();
    m.Morvel.create_single_places();
    m.run = RunState{};
    m.lot = LotCounters{};
    m.lot.chips_done = -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        Machine& m = rig.m;
        rig.install_event_log();
        fs::copy_file(fuzz::source_file("demo/winorvel.ini"), fuzz::scratch_dir() / "winorvel.ini",
                      fs::copy_options::overwrite_existing);
        fs::create_directories(fuzz::scratch_dir() / "package");
        fs::copy_file(fuzz::source_file("demo/package/044PLCC.txt"), fuzz::scratch_dir() / "package" / "044PLCC.txt",
                      fs::copy_options::overwrite_existing);
        m.Morvel.read_ini_settings();
        m.CStdJob->set_Package("044PLCC.txt");
        FUZZ_CHECK(m.Morvel.read_package_file("044PLCC.txt") == 365);
        return true;
    }();
    (void)ready;
    Machine& m = rig.m;
    rig.op.shown.clear();
    fresh_areas(m);
    const std::string before = state(m);

    fuzz::put(image(), fuzz::text(data, size));
    m.Morvel.load_machine_image(vb(size % 2 == 0));
    const std::string after = state(m);
    bool refused = false;
    for (const Prompt& p : rig.op.shown) refused = refused || p.caption == m.MWzAdds.res_text(914);
    if (refused) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    // Loaded (or of another package, then nothing changed): what it gave reads back the same.
    fresh_areas(m);
    fuzz::put(image(), after);
    m.Morvel.load_machine_image(VB_TRUE);
    FUZZ_CHECK(state(m) == after);
    return 0;
}
