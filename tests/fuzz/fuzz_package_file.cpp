// Package files: any text parsed without harm; the values and descriptions that parse are
// written and read back the same, control characters in a description included.
#include <string>

#include "FuzzSupport.h"
#include "core/PackageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PackageTable table;
    const package_file::ParseResult r = package_file::parse(fuzz::text(data, size), table);
    if (r.error) return 0;
    PackageTable again;
    FUZZ_CHECK(!package_file::parse(package_file::format(table), again).error);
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
