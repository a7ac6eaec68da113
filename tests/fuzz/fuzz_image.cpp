// The machine status image: any bytes read item by item without harm; what is read is written
// and read back the same.
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "core/ImageReader.h"
#include "core/ImageWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageReader reader{std::string(fuzz::text(data, size))};
    ImageWriter writer;
    std::vector<std::pair<bool, std::string>> items;  // number?, value
    for (int i = 0; !reader.at_end() && i < 4096; ++i) {
        if (i % 3 == 0) {
            int32_t v = 0;
            if (reader.number(v)) {
                writer.number(v);
                items.emplace_back(true, std::to_string(v));
            }
        } else if (i % 3 == 1) {
            std::string t;
            if (reader.text(t)) {
                writer.text(t);
                items.emplace_back(false, t);
            }
        } else {
            std::string line;
            reader.line(line);
        }
    }
    ImageReader back(writer.bytes());
    for (const auto& [is_number, value] : items) {
        if (is_number) {
            int32_t v = 0;
            FUZZ_CHECK(back.number(v) && std::to_string(v) == value);
        } else {
            std::string t;
            FUZZ_CHECK(back.text(t) && t == value);
        }
    }
    return 0;
}
