// Job and lot files. An active-job file of any bytes is restored or refused without harm, and
// never makes the program write outside the job, statistics and lot directories; one restored
// starts its programmers with the PROM command when its device code begins with a digit 6 to 9
// and with the PAL command else, and when its fifth line is a plain whole number (a minus, up to
// nine digits) takes that amount of chips. A lot file of any bytes is read without harm; a count
// in its plain form is read as it stands; its numbers are saved and read back the same, and a
// second save changes nothing.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "FuzzMachine.h"
#include "jobs/JobHelpers.h"

namespace {

namespace fs = std::filesystem;

struct Lot {
    std::string package, tapeout;
    int32_t to_do = 0, done = 0, failed = 0;
    std::array<int32_t, 11> values{};
    bool operator==(const Lot&) const = default;
};

Lot read_lot(CStdJob& job) {
    job.LoadLotInfo();
    job.LoadSettings();
    job.ApplySettings();
    return {job.TmpPackage(), job.UseTapeout() ? "T" : "F", job.TmpToDo(), job.LastDone(), job.LastFail(),
            job.lot_values()};
}

// The fifth line (lines end at CR LF, CR or LF) when it is an optional minus and one to nine
// digits: its value.
std::optional<int32_t> plain_amount(std::string_view bytes) {
    for (int line = 1; line < 5; ++line) {
        const size_t end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) return std::nullopt;
        bytes.remove_prefix(end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    const std::string_view line = bytes.substr(0, bytes.find_first_of("\r\n"));
    const bool minus = line.starts_with('-');
    const std::string_view digits = line.substr(minus ? 1 : 0);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int32_t v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return minus ? -v : v;
}

// A count of the lot file where the harness's own reading of it is sure: the file opens with
// the line [LotInfo], and the first line of that section to name the key (in any letter case)
// comes before any line with a '[' and reads "<key>=<value>", the value an optional sign and one
// to ten digits within the range of a count. Lines end at CR LF or LF; a section holding another
// control byte or a byte beyond ASCII is not judged.
std::optional<int32_t> plain_count(std::string_view bytes, std::string_view key) {
    bool first = true;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return std::nullopt;
        if (std::exchange(first, false)) {
            if (line != "[LotInfo]") return std::nullopt;
            continue;
        }
        if (line.find('[') != std::string_view::npos) return std::nullopt;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = line.substr(0, eq);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (!std::equal(name.begin(), name.end(), key.begin(), key.end(),
                        [&](char a, char b) { return upper(a) == upper(b); }))
            continue;
        const std::string_view value = line.substr(eq + 1);
        const bool sign = value.starts_with('-') || value.starts_with('+');
        const std::string_view digits = value.substr(sign ? 1 : 0);
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        int64_t v = 0;
        for (char c : digits) v = v * 10 + (c - '0');
        if (value.starts_with('-')) v = -v;
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(v);
    }
    return std::nullopt;
}

void active_job_file(fuzz::MachineRig& rig, std::string_view bytes) {
    CStdJob& job = *rig.m.CStdJob;
    fuzz::put(rig.native("M:\\AktJob.txt"), bytes);
    const auto before = fuzz::files_below(fuzz::scratch_dir());
    const std::string order = job.ReadActJobFile();
    const fs::path job_dir = rig.native(job.PGMRBATCH()), stat_dir = rig.native(job.PGMRSTATUSPATH()),
                   lot_dir = fuzz::scratch_dir() / "lot";
    if (!order.empty()) {
        FUZZ_CHECK(fuzz::below(rig.native(job.ActJobINI()), job_dir));
        FUZZ_CHECK(fuzz::below(rig.native(jobs::trim(job.STATFILE())), stat_dir));
        FUZZ_CHECK(fuzz::below(rig.native(job.ActJobLOT()), lot_dir));
        const std::string code = job.Pexo_DevCode();
        const bool prom = !code.empty() && code[0] >= '6' && code[0] <= '9';
        FUZZ_CHECK(job.PGMRStartCMD() == (prom ? "PROM -MS:\\DEFAULT.JOB" : "PAL -MS:\\DEFAULT.JOB"));
        if (const std::optional<int32_t> amount = plain_amount(bytes)) FUZZ_CHECK(job.TotalChipsToDo() == *amount);
    }
    // Whatever happened, every file that came or changed lies in those directories.
    for (const auto& [path, contents] : fuzz::files_below(fuzz::scratch_dir())) {
        const auto was = before.find(path);
        if (was != before.end() && was->second == contents) continue;
        FUZZ_CHECK(fuzz::below(path, job_dir) || fuzz::below(path, stat_dir) || fuzz::below(path, lot_dir));
    }
}

void lot_file(fuzz::MachineRig& rig, std::string_view bytes) {
    CStdJob& job = *rig.m.CStdJob;
    fuzz::put(rig.native("M:\\AktJob.txt"), "M:\\JOB\\L\r\nM:\\STAT\\L.STX\r\n612345\r\n");
    FUZZ_CHECK(job.ReadActJobFile() == "L");
    fs::create_directories(fuzz::scratch_dir() / "lot");
    fuzz::put(fuzz::scratch_dir() / "lot" / "L.LOT", bytes);
    const Lot read = read_lot(job);
    if (const auto v = plain_count(bytes, "ChipsToDo")) FUZZ_CHECK(read.to_do == *v);
    if (const auto v = plain_count(bytes, "LastDone")) FUZZ_CHECK(read.done == *v);
    if (const auto v = plain_count(bytes, "LastFail")) FUZZ_CHECK(read.failed == *v);
    job.SaveLotInfo();
    job.SaveSettings();
    const Lot saved = read_lot(job);
    FUZZ_CHECK(saved.to_do == read.to_do && saved.done == read.done && saved.failed == read.failed);
    FUZZ_CHECK(saved.tapeout == read.tapeout);
    for (size_t i = 0; i < read.values.size(); ++i)
        FUZZ_CHECK(read.values[i] == -255 || saved.values[i] == read.values[i]);
    job.SaveLotInfo();
    job.SaveSettings();
    FUZZ_CHECK(read_lot(job) == saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    rig.reset();
    for (const char* d : {"M:\\JOB", "M:\\STAT"}) {
        fs::remove_all(rig.native(d));
        fs::create_directories(rig.native(d));
    }
    fs::remove_all(fuzz::scratch_dir() / "lot");
    // A text that opens a section is taken for a lot file, any other for an active-job file.
    const std::string_view bytes = fuzz::text(data, size);
    if (bytes.starts_with('['))
        lot_file(rig, bytes);
    else
        active_job_file(rig, bytes);
    return 0;
}
