// Package files: any text parsed without harm, into what its record lines say read on their own
// terms (a reading that fails ends with its error); the values and descriptions that parse are
// written and read back the same, control characters in a description included. The listing
// the writer makes of them, cut at any byte before the line of its last record has ended, is
// a listing cut short, and whole it is not; a text that does not begin as the writer's
// listings do never is.
#include <string>

#include "FuzzPackage.h"
#include "FuzzSupport.h"
#include "core/PackageFile.h"
#include "platform/LegacyValues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A text that does not begin as the writer's listings begin is never a listing cut short.
    const std::string_view text = fuzz::text(data, size);
    const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
    const std::string_view header = "       Machine Parameters Listing (RECIPE.TXT file)";
    if (!text.empty() && !header.starts_with(first) && trim_spaces(first) != trim_spaces(header))
        FUZZ_CHECK(!package_file::cut_short(text));

    PackageTable table;
    const package_file::ParseResult r = package_file::parse(text, table);
    const fuzz::Reading want = fuzz::read_listing(text, PackageTable{});
    FUZZ_CHECK((r.error ? std::optional<int>(r.error->number) : std::nullopt) == want.error);
    for (int n = 0; n < PackageTable::kRecords; ++n)
        FUZZ_CHECK(table[n] == want.table[n] && table.description(n) == want.table.description(n));
    if (r.error) return 0;
    PackageTable again;
    const std::string written = package_file::format(table);
    FUZZ_CHECK(!package_file::parse(written, again).error);
    FUZZ_CHECK(!package_file::cut_short(written));
    const size_t whole = written.find('\r', written.find("\r\n#365 ") + 2) + 1;
    size_t cut = 0;
    for (size_t i = 0; i < size; ++i) cut = cut * 131 + data[i];
    cut %= written.size();
    FUZZ_CHECK(package_file::cut_short(std::string_view(written).substr(0, cut)) == (cut < whole));
    const auto padded = [](std::string_view d) {
        std::string s(d);
        s.resize(PackageTable::kDescriptionWidth, ' ');
        return s;
    };
    for (int n = 0; n < PackageTable::kFileRecords; ++n) {
        FUZZ_CHECK(again[n] == table[n]);
        FUZZ_CHECK(padded(again.description(n)) == padded(table.description(n)));
    }
    return 0;
}
