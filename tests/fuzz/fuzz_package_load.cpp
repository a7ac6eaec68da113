// The package load: a package file of any bytes is loaded or refused with a message (a file
// whose record lines end on record 0 reads as 0 records, as it always has). A listing cut
// short leaves the table as it was; a file that is loaded leaves every record as the file
// gives it, but for the records the load itself sets (fix-ups, clamped shuttle positions).
#include <algorithm>

#include "FuzzMachine.h"
#include "core/Morvel.h"
#include "core/PackageFile.h"
#include "core/PackageRecords.h"

namespace fs = std::filesystem;

namespace {

bool same(const PackageTable& a, const PackageTable& b, int n) {
    return a[n] == b[n] && a.description(n) == b.description(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        rig.install_event_log();
        fs::create_directories(fuzz::scratch_dir() / "package");
        return true;
    }();
    (void)ready;
    // The table of the demo package, as the last load left it.
    static const PackageTable before = [] {
        PackageTable t;
        package_file::parse(fuzz::read_bytes(fuzz::source_file("demo/package/044PLCC.txt")), t);
        return t;
    }();
    rig.reset();
    Machine& m = rig.m;
    const std::string bytes(fuzz::text(data, size));
    fuzz::put(fuzz::scratch_dir() / "package" / "F.txt", bytes);
    m.PackageTable = before;
    const int16_t last = m.Morvel.read_package_file("F.txt");

    bool refused = false;
    for (const Prompt& p : rig.op.shown)
        refused = refused || (p.caption == m.MWzAdds.res_text(902) && p.text.starts_with("Error # "));
    if (refused) FUZZ_CHECK(last == 0);
    // 0 without a word only for a whole file whose record lines end on record 0.
    if (last == 0 && !refused) {
        PackageTable listed = before;
        const package_file::ParseResult r = package_file::parse(bytes, listed);
        FUZZ_CHECK(!package_file::cut_short(bytes) && !r.error && r.last_record == 0);
    }
    if (package_file::cut_short(bytes)) {
        FUZZ_CHECK(last == 0);
        for (int n = 0; n < PackageTable::kRecords; ++n) FUZZ_CHECK(same(m.PackageTable, before, n));
    }
    if (last != 0) {
        PackageTable listed = before;
        FUZZ_CHECK(!package_file::parse(bytes, listed).error);
        const int set_by_load[] = {rec::serial_number_site, rec::door_contacts, rec::tube_lane_pitch,
                                   rec::tube_lanes,         rec::precisor_use,  rec::vision_use};
        for (int n = 0; n < PackageTable::kRecords; ++n) {
            const bool own = std::find(std::begin(set_by_load), std::end(set_by_load), n) != std::end(set_by_load) ||
                             std::find(rec::shuttle_positions.begin(), rec::shuttle_positions.end(), n) !=
                                 rec::shuttle_positions.end();
            if (!own) FUZZ_CHECK(same(m.PackageTable, listed, n));
        }
    }
    return 0;
}
