// The journal beside the image: any bytes give whole records only, each exactly as framed, and
// the same records from any longer file that begins with the same bytes; a file cut at any
// byte gives a leading part of them. A record that carries a copy of a file has one reading:
// framed again it is the same payload, and a payload cut anywhere in its sizes or its copy
// carries none.
#include <optional>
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
    // A copy read from a payload frames it again; cut by one byte, the payload carries none.
    const auto one_reading = [](std::string_view payload) {
        std::string_view rest;
        const std::optional<journal::FileCopy> copy = journal::split_file(payload, rest);
        if (!copy) return;
        FUZZ_CHECK(journal::with_file(*copy, rest) == payload);
        std::string_view cut_rest;
        FUZZ_CHECK(!journal::split_file(payload.substr(0, payload.size() - rest.size() - 1), cut_rest));
    };
    one_reading(bytes);
    for (const std::string& r : records) {
        one_reading(r);
        if (!r.empty()) one_reading(std::string_view(r).substr(1));  // after the record's kind
    }
    return 0;
}
