// Package files: any text parsed without harm; what parses is written and read back the same.
#include "FuzzSupport.h"
#include "core/PackageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PackageTable table;
    const package_file::ParseResult r = package_file::parse(fuzz::text(data, size), table);
    if (r.error) return 0;
    const std::string once = package_file::format(table);
    PackageTable again;
    FUZZ_CHECK(!package_file::parse(once, again).error);
    FUZZ_CHECK(package_file::format(again) == once);
    return 0;
}
