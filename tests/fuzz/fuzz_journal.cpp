// The journal beside the image: any bytes give whole records only, each exactly as framed, and
// the same records from any longer file that begins with the same bytes; a file cut at any
// byte gives a leading part of them.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/JournalFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::text(data, size);
    const std::vector<std::string> records = journal::records(bytes);
    std::string framed;
    for (const std::string& r : records) framed += journal::frame(r);
    FUZZ_CHECK(bytes.substr(0, framed.size()) == framed);
    FUZZ_CHECK(journal::records(framed) == records);
    const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    const std::vector<std::string> shorter = journal::records(bytes.substr(0, cut));
    FUZZ_CHECK(shorter.size() <= records.size());
    for (size_t i = 0; i < shorter.size(); ++i) FUZZ_CHECK(shorter[i] == records[i]);
    return 0;
}
