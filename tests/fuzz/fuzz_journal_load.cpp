// The journal beside the machine status image, as the image load applies it. The input is a run
// of the program's saves of the demo deck, each with counts and a tray place of its own: after
// a durable save, deliveries (noted in the journal), minute autosaves (the image put in place
// without a flush, noted in the journal first) and durable saves, one per byte but the last two.
// Then a power loss keeps the journal up to a byte the next byte chooses, maybe followed by zero
// bytes, and maybe not the last autosave's image (the last byte's flags). The load restores,
// without a word, the newest delivery whose record is whole and that came after the image on
// the disk was saved; without one, that image's own state. An emptied journal gives the image.
#include <algorithm>
#include <optional>
#include <vector>

#include "FuzzMachine.h"
#include "areas/CArray.h"
#include "core/Morvel.h"

namespace fs = std::filesystem;

namespace {

fs::path image_file() { return fuzz::scratch_dir() / "machstat.img"; }
fs::path journal_file() { return fuzz::scratch_dir() / "machstat.jnl"; }

void fresh_areas(Machine& m) {
    m.Morvel.create_trays();
    m.Morvel.create_tubes();
    m.Morvel.create_programmer_sites();
    m.Morvel.create_single_places();
    m.run = RunState{};
    m.lot = LotCounters{};
    m.lot.chips_done = -1;
}

// The state of save j: its counts and the status of the first place of tray 1.
void set_state(Machine& m, int j) {
    m.lot.image_counter = 3000 + j;
    m.lot.chips_done = 1000 + j;
    m.lot.chips_failed = 2000 + j;
    m.trays[1]->Setstatus(1, static_cast<int16_t>(j % 7));
}

bool in_state(Machine& m, int j) {
    return m.lot.image_counter == 3000 + j && m.lot.chips_done == 1000 + j && m.lot.chips_failed == 2000 + j &&
           m.trays[1]->Getstatus(1) == j % 7;
}

enum class Save { delivery, autosave, durable };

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
    if (size < 2) return 0;
    Machine& m = rig.m;
    rig.op.shown.clear();
    fresh_areas(m);
    FUZZ_CHECK(!m.CStdJob->NewJob());

    // The run: state j after save j, the durable save 0 first.
    set_state(m, 0);
    m.Morvel.save_machine_image();
    int last_image = 0, image_before = 0;  // the saves whose image was put in place last, and before it
    std::string image_bytes = fuzz::read_bytes(image_file()), previous_image = image_bytes;
    std::vector<std::pair<int, uintmax_t>> deliveries;  // save and the journal's end after its record
    const size_t saves = std::min<size_t>(size - 2, 16);
    for (size_t i = 0; i < saves; ++i) {
        const int j = static_cast<int>(i) + 1;
        set_state(m, j);
        switch (static_cast<Save>(data[i] % 3)) {
            case Save::delivery:
                m.Morvel.journal_machine_state();
                deliveries.emplace_back(j, fs::file_size(journal_file()));
                break;
            case Save::autosave: m.Morvel.refresh_machine_image(); break;
            case Save::durable:
                m.Morvel.save_machine_image();
                deliveries.clear();  // the journal starts again
                break;
        }
        if (static_cast<Save>(data[i] % 3) != Save::delivery) {
            image_before = last_image;
            last_image = j;
            previous_image = image_bytes;
            image_bytes = fuzz::read_bytes(image_file());
        }
    }
    FUZZ_CHECK(rig.op.shown.empty());

    // The power loss.
    const uint8_t cut_at = data[size - 2], flags = data[size - 1];
    const uintmax_t length = fs::file_size(journal_file());
    const uintmax_t kept = length * cut_at / 255;
    fs::resize_file(journal_file(), kept);
    if (const size_t zeros = (flags >> 2) * 16) {
        std::string bytes = fuzz::read_bytes(journal_file());
        fuzz::put(journal_file(), bytes + std::string(zeros, '\0'));
    }
    const bool autosave_lost = (flags & 1) != 0 && last_image > 0 &&
                               static_cast<Save>(data[static_cast<size_t>(last_image) - 1] % 3) == Save::autosave;
    if (autosave_lost) fuzz::put(image_file(), previous_image);
    if ((flags & 2) != 0) fs::resize_file(journal_file(), 0);
    const int on_disk = autosave_lost ? image_before : last_image;

    int expected = on_disk;
    if ((flags & 2) == 0)
        for (const auto& [j, end] : deliveries)
            if (j > on_disk && end <= kept) expected = j;

    fresh_areas(m);
    m.Morvel.load_machine_image(VB_TRUE);
    FUZZ_CHECK(rig.op.shown.empty());
    FUZZ_CHECK(in_state(m, expected));
    return 0;
}
