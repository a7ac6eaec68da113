// The journal beside the machine status image, as the image load applies it. The input is a run
// of the program's saves of the demo deck, each with counts and a tray place of its own: after
// a durable save, deliveries (noted in the journal), minute autosaves (a new state noted in the
// journal, flushed, then the image put in place without a flush) and durable saves, one per
// byte but the last two.
// Then a power loss keeps the journal up to a byte the next byte chooses (with its top bit clear,
// a share of the journal's length; with it set, the end of one of the records noted since the
// last durable save or up to seven bytes before it, where a record is cut at its very end),
// maybe followed by zero bytes, and maybe not the last autosave's image (the last byte's flags).
// The load restores, without a word, the newest delivery or autosave whose record is whole and
// that came after the image on the disk was saved; without one, that image's own state. An
// emptied journal gives the image.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzMachine.h"
#include "areas/CArray.h"
#include "devices/MorvelDevices.h"

namespace fs = std::filesystem;

namespace {

fs::path image_file() { return fuzz::scratch_dir() / "machstat.img"; }
fs::path journal_file() { return fuzz::scratch_dir() / "machstat.jnl"; }

// Each input's states are its own: the program directory still holds the last input's image,
// which its first save's journal names, and a machine whose counts went on never writes that
// image again.
int run_base = 0;

// The state of save j: its counts and the status of the first place of tray 1.
void set_state(Machine& m, int j) {
    m.lot.image_counter = run_base + 3000 + j;
    m.lot.chips_done = run_base + 1000 + j;
    m.lot.chips_failed = run_base + 2000 + j;
    m.trays[1]->Setstatus(1, static_cast<int16_t>(j % 7));
}

bool in_state(Machine& m, int j) {
    return m.lot.image_counter == run_base + 3000 + j && m.lot.chips_done == run_base + 1000 + j &&
           m.lot.chips_failed == run_base + 2000 + j && m.trays[1]->Getstatus(1) == j % 7;
}

enum class Save { delivery, autosave, durable };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        rig.load_demo_package();
        return true;
    }();
    (void)ready;
    if (size < 2) return 0;
    run_base = (run_base + 10000) % 1000000;
    Machine& m = rig.m;
    rig.op.shown.clear();
    rig.fresh_deck();
    FUZZ_CHECK(!m.CStdJob->NewJob());

    // The run: state j after save j, the durable save 0 first.
    set_state(m, 0);
    m.Morvel.save_machine_image();
    int last_image = 0, image_before = 0;  // the saves whose image was put in place last, and before it
    bool last_flushed = true;              // whether the last was put in place durably
    std::string image_bytes = fuzz::read_bytes(image_file()), previous_image = image_bytes;
    std::vector<std::pair<int, uintmax_t>> noted;  // save and the journal's end after its record
    const size_t saves = std::min<size_t>(size - 2, 16);
    for (size_t i = 0; i < saves; ++i) {
        const int j = static_cast<int>(i) + 1;
        set_state(m, j);
        switch (static_cast<Save>(data[i] % 3)) {
            case Save::delivery:
                m.durable_lot.note();
                noted.emplace_back(j, fs::file_size(journal_file()));
                break;
            case Save::autosave:
                // Each save's state is new: the autosave notes it before it puts the image in place.
                m.durable_lot.autosave();
                noted.emplace_back(j, fs::file_size(journal_file()));
                break;
            case Save::durable:
                m.Morvel.save_machine_image();
                noted.clear();  // the journal starts again
                break;
        }
        if (std::string now = fuzz::read_bytes(image_file()); now != image_bytes) {
            image_before = last_image;
            last_image = j;
            previous_image = std::move(image_bytes);
            image_bytes = std::move(now);
            last_flushed = static_cast<Save>(data[i] % 3) == Save::durable;
        }
    }
    FUZZ_CHECK(rig.op.shown.empty());

    // The power loss.
    const uint8_t cut_at = data[size - 2], flags = data[size - 1];
    const uintmax_t length = fs::file_size(journal_file());
    uintmax_t kept = length * (cut_at & 0x7f) / 0x7f;
    if ((cut_at & 0x80) != 0 && !noted.empty()) {
        const uintmax_t end = noted[static_cast<size_t>((cut_at >> 3) & 0xf) % noted.size()].second;
        kept = end - std::min<uintmax_t>(end, cut_at & 7);
    }
    fs::resize_file(journal_file(), kept);
    if (const size_t zeros = (flags >> 2) * 16) {
        std::string bytes = fuzz::read_bytes(journal_file());
        fuzz::put(journal_file(), bytes + std::string(zeros, '\0'));
    }
    const bool autosave_lost = (flags & 1) != 0 && last_image > 0 && !last_flushed;
    if (autosave_lost) fuzz::put(image_file(), previous_image);
    if ((flags & 2) != 0) fs::resize_file(journal_file(), 0);
    const int on_disk = autosave_lost ? image_before : last_image;

    int expected = on_disk;
    if ((flags & 2) == 0)
        for (const auto& [j, end] : noted)
            if (j > on_disk && end <= kept) expected = j;

    rig.fresh_deck();
    m.Morvel.load_machine_image(VB_TRUE);
    FUZZ_CHECK(rig.op.shown.empty());
    FUZZ_CHECK(in_state(m, expected));
    return 0;
}
