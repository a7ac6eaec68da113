// The package load: a package file of any bytes is loaded or refused with a message (a file
// whose record lines end on record 0 reads as 0 records, as it always has). A listing in the
// writer's own layout that ends early is refused as one that ends early, and only such a
// listing; it leaves the table as it was. Any other file gives what its record lines say, read
// here on their own terms: a file read whole is loaded so, but for the records the load itself
// sets (fix-ups, clamped shuttle positions); a reading that fails is refused with its error, and
// the records before the fault keep what the file gave them. A file with no record line, and only
// such a file, is refused as holding no package record, and leaves the table as it was.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "FuzzMachine.h"
#include "FuzzPackage.h"
#include "motion_io/PackageFiles.h"
#include "core/PackageRecords.h"

namespace fs = std::filesystem;

namespace {

using fuzz::read_listing;
using fuzz::Reading;
using fuzz::without_spaces;

bool same(const PackageTable& a, const PackageTable& b, int n) {
    return a[n] == b[n] && a.description(n) == b.description(n);
}

// The records the load sets itself (fix-ups, clamped shuttle positions).
bool set_by_load(int n) {
    const int fixed[] = {rec::serial_number_site, rec::door_contacts, rec::tube_lane_pitch,
                         rec::tube_lanes,         rec::precisor_use,  rec::vision_use};
    return std::find(std::begin(fixed), std::end(fixed), n) != std::end(fixed) ||
           std::find(rec::shuttle_positions.begin(), rec::shuttle_positions.end(), n) != rec::shuttle_positions.end();
}

// The writer's listing begins with these four lines and ends with the closing line after the
// line of its last record, 365.
constexpr std::string_view kHeader[] = {
    "       Machine Parameters Listing (RECIPE.TXT file)",
    "      ",
    "RECORD  VALUE      DESCRIPTION",
    "------ ------   ----------------------------------------",
};
constexpr std::string_view kClosing = "**** Recipe Listing Complete ****";

// Whether a line (spaces around it aside) is the line of record n: "#n" alone or followed by a
// space.
bool record_line(std::string_view line, int n) {
    line = without_spaces(line);
    const std::string head = "#" + std::to_string(n);
    return line.starts_with(head) && (line.size() == head.size() || line[head.size()] == ' ');
}

// A listing the writer began and that ends early: its lines are the writer's, header first and
// then the records from 0 on in order (spaces around each aside), and it ends before the line of
// record 365 has ended, or inside a line (the writer ends every line: after a line of its own
// whatever follows was cut; as the first line, only what begins as the writer's first line
// does). Nowhere is there the closing line, or the line of record 365 ended. An empty file is
// one that ends early too.
bool ends_early(std::string_view text) {
    struct Line {
        std::string_view text;
        bool ended;
    };
    // Lines end at CR LF, CR or LF.
    std::vector<Line> lines;
    for (std::string_view rest = text; !rest.empty();) {
        const size_t brk = rest.find_first_of("\r\n");
        if (brk == std::string_view::npos) {
            lines.push_back({rest, false});
            break;
        }
        lines.push_back({rest.substr(0, brk), true});
        rest.remove_prefix(brk + (rest.substr(brk, 2) == "\r\n" ? 2 : 1));
    }
    for (const Line& l : lines) {
        // The closing line, or the last record's line ended by CR or LF: the listing is whole.
        // (A line ended by the CR of a CR LF is one line with the LF: its own text counts.)
        if (without_spaces(l.text) == kClosing) return false;
        if (l.ended && record_line(l.text, 365)) return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].ended) return i > 0 || kHeader[0].starts_with(lines[i].text);
        const bool writers = i < 4 ? without_spaces(lines[i].text) == without_spaces(kHeader[i])
                                   : record_line(lines[i].text, static_cast<int>(i - 4));
        if (!writers) return false;
    }
    return true;
}

// Whether some line (ended by CR LF, CR or LF) begins with "#", spaces before it aside.
bool has_record_line(std::string_view text) {
    while (!text.empty()) {
        const size_t brk = std::min(text.find_first_of("\r\n"), text.size());
        if (without_spaces(text.substr(0, brk)).starts_with('#')) return true;
        text.remove_prefix(std::min(text.size(), brk + 1));
    }
    return false;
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
    static const PackageTable before =
        read_listing(fuzz::read_bytes(fuzz::source_file("demo/package/044PLCC.txt")), PackageTable{}).table;
    rig.reset();
    Machine& m = rig.m;
    const std::string bytes(fuzz::text(data, size));
    fuzz::put(fuzz::scratch_dir() / "package" / "F.txt", bytes);
    m.PackageTable = before;
    const int16_t last = m.package_files.read_package_file("F.txt");

    // The error number of the refusal, if any.
    std::optional<int> refusal;
    for (const Prompt& p : rig.op.shown) {
        if (p.caption != m.MWzAdds.res_text(902) || !p.text.starts_with("Error # ")) continue;
        int number = 0;
        std::from_chars(p.text.data() + 8, p.text.data() + p.text.size(), number);
        refusal = number;
    }
    if (refusal) FUZZ_CHECK(last == 0);
    const bool cut = ends_early(bytes);
    FUZZ_CHECK((refusal == 62) == cut);
    const bool none = !cut && !has_record_line(bytes);
    FUZZ_CHECK((refusal == 13) == none);
    if (cut || none) {
        FUZZ_CHECK(rig.op.shown.size() == 1);
        for (int n = 0; n < PackageTable::kRecords; ++n) FUZZ_CHECK(same(m.PackageTable, before, n));
        return 0;
    }
    const Reading want = read_listing(bytes, before);
    // A reading that fails is told alone; the records before the fault keep what the file gave
    // them, and nothing is fixed up.
    if (want.error) {
        FUZZ_CHECK(refusal == want.error && rig.op.shown.size() == 1);
        for (int n = 0; n < PackageTable::kRecords; ++n) FUZZ_CHECK(same(m.PackageTable, want.table, n));
        return 0;
    }
    // A file read whole is loaded as it says, unless the tray positions derived from it
    // (columns times rows) leave 32 bits, which is told as an overflow. 0 without a word only
    // for a file whose record lines end on record 0.
    const int64_t positions = int64_t{want.table[rec::tray_columns]} * want.table[rec::tray_rows];
    const bool derived_overflow = positions < INT32_MIN || positions > INT32_MAX;
    FUZZ_CHECK(refusal == (derived_overflow ? std::optional<int>(6) : std::nullopt));
    FUZZ_CHECK(last == (derived_overflow ? 0 : want.last_record));
    for (int n = 0; n < PackageTable::kRecords; ++n)
        if (!set_by_load(n)) FUZZ_CHECK(same(m.PackageTable, want.table, n));
    return 0;
}
