// Package files: any text parsed without harm; the values that parse are written and read back
// the same.
#include "FuzzSupport.h"
#include "core/PackageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PackageTable table;
    const package_file::ParseResult r = package_file::parse(fuzz::text(data, size), table);
    if (r.error) return 0;
    PackageTable again;
    FUZZ_CHECK(!package_file::parse(package_file::format(table), again).error);
    for (int n = 0; n < PackageTable::kFileRecords; ++n) FUZZ_CHECK(again[n] == table[n]);
    return 0;
}
