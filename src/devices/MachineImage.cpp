#include "devices/MachineImage.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "core/ImageWriter.h"
#include "core/RunError.h"
#include "devices/MachineDevices.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"

namespace machine_image {

namespace {

constexpr size_t kPackageNameLength = 20;

const RunError kNoObject{91, "Object variable or With block variable not set"};

template <class T>
T& object(const std::unique_ptr<T>& p) {
    if (!p) throw kNoObject;
    return *p;
}

int last_site_area(const MachineDevices& m) { return areas::last_site(m.settings.last_area); }
int trays_in_use(const MachineDevices& m) { return areas::trays_in_use(m.settings.tray_count); }

// A number item of the header or of a skipped block.
int32_t read_number(ImageReader& file) {
    if (file.at_end()) throw RunError{62, "Input past end of file"};
    int32_t v = 0;
    if (!file.number(v)) throw RunError{13, "Type mismatch"};
    return v;
}

std::string read_text(ImageReader& file) {
    std::string s;
    if (!file.text(s)) throw RunError{62, "Input past end of file"};
    return s;
}

// Reads items of the kinds the writer wrote (numbers, and texts whole to their line end, as the
// blocks' readers take them); a missing item, one cut by the end of the file or a number that is
// none fails.
void read_items(ImageReader& file, const std::vector<bool>& number_items) {
    for (bool is_number : number_items) {
        int32_t v = 0;
        std::string s;
        if (file.at_end()) throw RunError{62, "Input past end of file"};
        const bool read = is_number ? file.number(v) : file.line(s);
        if (!file.item_ended()) throw RunError{62, "Input past end of file"};
        if (!read) throw RunError{13, "Type mismatch"};
    }
}

// The sockets show what the programmer interface holds: a result that came in since the deck
// was last drawn is saved as the result, not as the programming it replaced. The socket whose
// chip is on the cup takes nothing from the interface.
void sockets_as_programmer_interface_has_them(MachineDevices& m, std::optional<Place> in_hand) {
    if (!m.CProgrammer) return;
    for (int a = PROGRAMMER_1; a <= last_site_area(m); ++a) {
        ProgrammerSite* site = m.sites[static_cast<size_t>(a)].get();
        if (!site) continue;
        for (int k = 1; k <= site->TotalDevice(); ++k) {
            if (in_hand && in_hand->area == a && in_hand->position == k) continue;
            if (const std::optional<int16_t> s = m.programmers.status(areas::programmer_of(a), k);
                s && *s != site->Getstatus(k))
                site->Setstatus(k, *s);
        }
    }
}

// The socket the cup's chip came from holds no chip, unless the pick put it out of use. The deck
// may show one there: the run's display of the programmer interface puts the contact fail of a
// chip lifted to be seated again back on its socket while the chip is in the air.
int socket_in_hand(MachineDevices& m, int area, std::optional<Place> in_hand) {
    if (!in_hand || in_hand->area != area) return 0;
    const int16_t s = object(m.sites[static_cast<size_t>(area)]).Getstatus(in_hand->position);
    return s == DISABLED_9 || s == ERROR_VACUUM ? 0 : in_hand->position;
}

// The blocks of every work area, in file order.
void save_blocks(MachineDevices& m, ImageWriter& file, std::optional<Place> in_hand = std::nullopt) {
    for (int n = TRAY_1; n <= trays_in_use(m); ++n) object(m.trays[static_cast<size_t>(n)]).save_image(file);
    for (int a = TUBE_1; a <= TUBE_4; ++a) object(m.tubes[static_cast<size_t>(a)]).save_image(file);
    for (int a = PROGRAMMER_1; a <= last_site_area(m); ++a)
        object(m.sites[static_cast<size_t>(a)]).save_image(file, socket_in_hand(m, a, in_hand));
    for (const auto* area : {&m.precisor_area, &m.vision_area, &m.shuttle_cups_area, &m.tape_area})
        object(*area).save_image(file);
}

}  // namespace

std::string bytes_of(MachineDevices& m, std::optional<Place> in_hand) {
    sockets_as_programmer_interface_has_them(m, in_hand);
    ImageWriter file;
    const LotCounters& r = m.lot;
    file.text(m.CStdJob->Package());
    for (int32_t counter : {r.image_counter, r.chips_done, r.chips_failed, r.lot_reset_counter, r.chips_to_tubes})
        file.number(counter);
    save_blocks(m, file, in_hand);
    return file.bytes();
}

namespace {

std::string package_as_compared(std::string_view name) {
    return std::string(trim_spaces(name.substr(0, kPackageNameLength)));
}

}  // namespace

std::optional<Header> read_header(MachineDevices& m, std::string bytes, const std::string* job_package) {
    Header h;
    ImageReader file(std::move(bytes));
    const std::string name = read_text(file);
    h.package = package_as_compared(name);
    if (job_package && !equal_no_case(h.package, package_as_compared(*job_package))) return std::nullopt;
    for (int32_t& counter : h.counters) counter = read_number(file);
    ImageWriter layout;
    save_blocks(m, layout);
    ImageReader probe = file;
    read_items(probe, layout.number_items());
    h.end = probe.position();
    h.blocks = std::move(file);
    return h;
}

std::optional<HeaderItems> header_items(const std::string& bytes) {
    ImageReader file(bytes);
    std::string name;
    if (!file.text(name)) return std::nullopt;
    HeaderItems h;
    for (int32_t& counter : h.counters)
        if (file.at_end() || !file.number(counter)) return std::nullopt;
    h.package = package_as_compared(name);
    return h;
}

bool of_another_package(const std::string& bytes, const std::string& job_package) {
    const std::optional<HeaderItems> h = header_items(bytes);
    return h && !equal_no_case(h->package, package_as_compared(job_package));
}

bool is_whole(MachineDevices& m, const std::string& bytes) {
    try {
        const std::optional<Header> h = read_header(m, bytes, nullptr);
        return h && h->end == bytes.size();
    } catch (const RunError&) {
        return false;
    }
}

void read_blocks(MachineDevices& m, ImageReader& file, vbool with_sites) {
    for (int n = TRAY_1; n <= trays_in_use(m); ++n) object(m.trays[static_cast<size_t>(n)]).read_image(file);
    for (int a = TUBE_1; a <= TUBE_4; ++a) object(m.tubes[static_cast<size_t>(a)]).read_image(file);
    for (int a = PROGRAMMER_1; a <= last_site_area(m); ++a) {
        ProgrammerSite& site = object(m.sites[static_cast<size_t>(a)]);
        if (with_sites) {
            site.read_image(file);
            continue;
        }
        // Skipped item by item as the site's own block is laid out.
        ImageWriter block;
        site.save_image(block);
        read_items(file, block.number_items());
    }
    for (const auto* area : {&m.precisor_area, &m.vision_area, &m.shuttle_cups_area, &m.tape_area})
        object(*area).read_image(file);
}

}  // namespace machine_image
