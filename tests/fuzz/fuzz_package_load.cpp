// The package load: a package file of any bytes is loaded or refused with a message (a file
// whose record lines end on record 0 reads as 0 records, as it always has). A listing in the
// writer's own layout that ends early is refused as one that ends early, and only such a
// listing; it leaves the table as it was. A file with no record line, and only such a file, is
// refused as holding no package record, and leaves the table as it was too. A file that is loaded leaves every record
// as the file gives it, but for the records the load itself sets (fix-ups, clamped shuttle positions); a file whose
// record lines are all in the plain form "#n value description" gives what they say, read here on their own terms.
#include <algorithm>
#include <optional>

#include "FuzzMachine.h"
#include "core/Morvel.h"
#include "core/PackageFile.h"
#include "core/PackageRecords.h"

namespace fs = std::filesystem;

namespace {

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

std::string_view without_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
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

// What a file of record lines in the plain form gives, read on its own terms: lines (ended by
// CR LF, CR or LF) that do not begin with "#" (spaces before it aside) are skipped, and a
// record line is "#", the record number in one to three digits, spaces up to its fifth column
// at least, the value (an optional minus and one to nine digits), then the description after the
// spaces that follow it (spaces at the line's end aside). A number beyond the table's last
// record ends the reading. Nothing when some record line is of another form.
struct Listed {
    PackageTable table;
    int last_record = 0;
};
std::optional<Listed> plain_listing(std::string_view text, const PackageTable& start) {
    Listed out{start, 0};
    while (!text.empty()) {
        const size_t brk = std::min(text.find_first_of("\r\n"), text.size());
        std::string_view line = text.substr(0, brk);
        text.remove_prefix(std::min(text.size(), brk + (text.substr(brk, 2) == "\r\n" ? 2 : 1)));
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (!line.starts_with('#')) continue;
        const size_t number_end = line.find_first_not_of("0123456789", 1);
        if (number_end == 1 || number_end > 4 || number_end == std::string_view::npos || line[number_end] != ' ')
            return std::nullopt;
        const size_t value_at = line.find_first_not_of(' ', number_end);
        if (value_at < 4) return std::nullopt;
        const size_t value_end = std::min(line.find(' ', value_at), line.size());
        const std::string_view value = line.substr(value_at, value_end - value_at);
        const std::string_view digits = value.substr(value.starts_with('-') ? 1 : 0);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const int n = std::stoi(std::string(line.substr(1, number_end - 1)));
        out.last_record = n;
        if (n >= PackageTable::kRecords) break;
        out.table.set(n, std::stoi(std::string(value)));
        const size_t description_at = std::min(line.find_first_not_of(' ', value_end), line.size());
        out.table.set_description(n, line.substr(description_at));
    }
    return out;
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

    bool refused = false, refused_as_cut = false, refused_for_range = false, refused_as_none = false;
    for (const Prompt& p : rig.op.shown) {
        if (p.caption != m.MWzAdds.res_text(902) || !p.text.starts_with("Error # ")) continue;
        refused = true;
        refused_as_cut = refused_as_cut || p.text.starts_with("Error # 62 ");
        refused_for_range = refused_for_range || p.text.starts_with("Error # 6 ");
        refused_as_none = refused_as_none || p.text.starts_with("Error # 13 ");
    }
    if (refused) FUZZ_CHECK(last == 0);
    const bool cut = ends_early(bytes);
    FUZZ_CHECK(refused_as_cut == cut);
    const bool none = !cut && !has_record_line(bytes);
    FUZZ_CHECK(refused_as_none == none);
    if (cut || none) {
        FUZZ_CHECK(rig.op.shown.size() == 1);
        for (int n = 0; n < PackageTable::kRecords; ++n) FUZZ_CHECK(same(m.PackageTable, before, n));
    }
    // A whole file of plain record lines is loaded as they say, unless the values it gives leave
    // the values derived from them out of range, which is told.
    const std::optional<Listed> plain = cut ? std::nullopt : plain_listing(bytes, before);
    if (plain && !refused) {
        FUZZ_CHECK(last == plain->last_record);
        for (int n = 0; n < PackageTable::kRecords; ++n)
            if (!set_by_load(n)) FUZZ_CHECK(same(m.PackageTable, plain->table, n));
    }
    if (plain && refused) FUZZ_CHECK(refused_for_range || refused_as_none);
    // 0 without a word only for a whole file whose record lines end on record 0.
    if (last == 0 && !refused) {
        PackageTable listed = before;
        const package_file::ParseResult r = package_file::parse(bytes, listed);
        FUZZ_CHECK(!r.error && r.last_record == 0);
    }
    if (last != 0) {
        PackageTable listed = before;
        FUZZ_CHECK(!package_file::parse(bytes, listed).error);
        for (int n = 0; n < PackageTable::kRecords; ++n)
            if (!set_by_load(n)) FUZZ_CHECK(same(m.PackageTable, listed, n));
    }
    return 0;
}
