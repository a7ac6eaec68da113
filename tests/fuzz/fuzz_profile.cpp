// Profile files: any bytes read without harm, a key alone as in the reading of its whole section
// (one reading rule); a write changes its own key and no other, and a value with a quote that
// is not closed reads back as written.
#include <array>
#include <string>

#include "FuzzSupport.h"
#include "platform/ProfileFile.h"

namespace {
constexpr std::array<const char*, 3> kSections{"Orvel", "Job", "LotInfo"};
constexpr std::array<const char*, 4> kKeys{"AutoAnr", "Status1", "LastDone", "R032"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto file = fuzz::scratch_dir() / "f.ini";
    // The first byte chooses the key written; the rest is the file.
    const uint8_t choice = data[0];
    fuzz::put(file, fuzz::text(data + 1, size - 1));

    std::array<std::array<std::string, kKeys.size()>, kSections.size()> before;
    for (size_t s = 0; s < kSections.size(); ++s) {
        const auto section = profile::read_section(file, kSections[s]);
        for (size_t k = 0; k < kKeys.size(); ++k) {
            before[s][k] = profile::read(file, kSections[s], kKeys[k], "?", 4096);
            FUZZ_CHECK(profile::value(section, kKeys[k], "?", 4096) == before[s][k]);
        }
    }

    const size_t ws = choice % kSections.size(), wk = (choice / kSections.size()) % kKeys.size();
    // Plain, or with a quote opened and not closed: read back as written.
    const std::string v = "V" + std::to_string(choice);
    const std::array<std::string, 4> forms{v, "\"" + v, "'" + v, v + "\""};
    const std::string value = forms[(choice / (kSections.size() * kKeys.size())) % forms.size()];
    FUZZ_CHECK(profile::write(file, kSections[ws], kKeys[wk], value));
    for (size_t s = 0; s < kSections.size(); ++s)
        for (size_t k = 0; k < kKeys.size(); ++k) {
            const std::string now = profile::read(file, kSections[s], kKeys[k], "?", 4096);
            FUZZ_CHECK(s == ws && k == wk ? now == value : now == before[s][k]);
        }

    // A group of keys lands whole.
    FUZZ_CHECK(
        profile::write(file, {{"LotInfo", "Package", "P"}, {"LotInfo", "LastDone", "7"}, {"Job", "Status", ""}}));
    FUZZ_CHECK(profile::read(file, "LotInfo", "Package", "?", 80) == "P");
    FUZZ_CHECK(profile::read(file, "LotInfo", "LastDone", "?", 80) == "7");
    FUZZ_CHECK(profile::read(file, "Job", "Status", "?", 80).empty());
    return 0;
}
