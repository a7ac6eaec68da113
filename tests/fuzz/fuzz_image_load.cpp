// The machine status image of any bytes, loaded into the demo deck: refused with a message it
// restores nothing; loaded, what it gave is saved and reads back the same.
#include "FuzzMachine.h"
#include "devices/MorvelDevices.h"

namespace fs = std::filesystem;

namespace {

fs::path image() { return fuzz::scratch_dir() / "machstat.img"; }

// The deck's state as the image's writer gives it.
std::string state(Machine& m) {
    fs::remove(image());
    m.Morvel.save_machine_image();
    return fuzz::read_bytes(image());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        rig.load_demo_package();
        return true;
    }();
    (void)ready;
    Machine& m = rig.m;
    rig.op.shown.clear();
    rig.fresh_deck();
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
    rig.fresh_deck();
    fuzz::put(image(), after);
    m.Morvel.load_machine_image(VB_TRUE);
    FUZZ_CHECK(state(m) == after);
    return 0;
}
