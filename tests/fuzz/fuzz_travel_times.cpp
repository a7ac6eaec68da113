// Travel-time files: any bytes loaded without harm; the table then saved is loaded into a
// fresh table the same.
#include <vector>

#include "FuzzMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    const std::string file = (fuzz::scratch_dir() / "travel.dat").string();
    const auto table = [&] {
        std::vector<int32_t> t;
        for (int a = 1; a <= 40; ++a)
            for (int b = 1; b <= 40; ++b) t.push_back(rig.m.run.travel_time(a, b));
        return t;
    };
    fuzz::put(file, fuzz::text(data, size));
    rig.m.run = RunState{};
    rig.m.MWzAdds.load_travel_times(file);
    const std::vector<int32_t> loaded = table();
    FUZZ_CHECK(rig.m.MWzAdds.save_travel_times(file));
    rig.m.run = RunState{};
    rig.m.MWzAdds.load_travel_times(file);
    FUZZ_CHECK(table() == loaded);
    return 0;
}
