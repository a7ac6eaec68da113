// Travel-time files: any bytes loaded without harm. Line k (from 1; lines end at CR LF, CR or
// LF) fills element (a, b) with k = (a - 1) * 40 + b: a line that is a whole number of 16 bits
// as the writer writes it takes that value, a line without a digit leaves the element as it
// was, and so do the elements past the file's last line. The table then saved is loaded into a
// fresh table the same.
#include <vector>

#include "FuzzMachine.h"

namespace {

constexpr int kAreas = 40;

// What a line certainly gives: its value, when it is a decimal whole number of 16 bits as the
// writer writes one (an optional minus and up to five digits); nothing when it holds no digit
// at all. Other lines (decimals, exponents, blanks) are left to the reader's rules.
enum class Kind { number, none, other };
Kind classify(std::string_view line, int32_t& value) {
    if (line.find_first_of("0123456789") == std::string_view::npos) return Kind::none;
    const bool minus = !line.empty() && line[0] == '-';
    const std::string_view digits = line.substr(minus ? 1 : 0);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return Kind::other;
    int32_t v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    value = minus ? -v : v;
    return value >= -32768 && value <= 32767 ? Kind::number : Kind::none;
}

int32_t before(int a, int b) { return -1000 - a * 100 - b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    const std::string file = (fuzz::scratch_dir() / "travel.dat").string();
    const auto table = [&] {
        std::vector<int32_t> t;
        for (int a = 1; a <= kAreas; ++a)
            for (int b = 1; b <= kAreas; ++b) t.push_back(rig.m.core.travel_time(a, b));
        return t;
    };
    const std::string_view bytes = fuzz::text(data, size);
    fuzz::put(file, bytes);
    for (int a = 0; a <= areas::kLastArea; ++a)
        for (int b = 0; b <= areas::kLastArea; ++b) rig.m.core.set_travel_time(a, b, 0);
    for (int a = 1; a <= kAreas; ++a)
        for (int b = 1; b <= kAreas; ++b) rig.m.core.set_travel_time(a, b, before(a, b));
    rig.m.MWzAdds.load_travel_times(file);
    const std::vector<int32_t> loaded = table();

    size_t k = 0;
    for (size_t pos = 0; pos < bytes.size() && k < loaded.size(); ++k) {
        const size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
        const std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
        int32_t value = 0;
        const int a = static_cast<int>(k) / kAreas + 1, b = static_cast<int>(k) % kAreas + 1;
        switch (classify(line, value)) {
            case Kind::number: FUZZ_CHECK(loaded[k] == value); break;
            case Kind::none: FUZZ_CHECK(loaded[k] == before(a, b)); break;
            case Kind::other: break;
        }
    }
    for (; k < loaded.size(); ++k)
        FUZZ_CHECK(loaded[k] == before(static_cast<int>(k) / kAreas + 1, static_cast<int>(k) % kAreas + 1));

    FUZZ_CHECK(rig.m.MWzAdds.save_travel_times(file));
    for (int a = 0; a <= areas::kLastArea; ++a)
        for (int b = 0; b <= areas::kLastArea; ++b) rig.m.core.set_travel_time(a, b, 0);
    rig.m.MWzAdds.load_travel_times(file);
    FUZZ_CHECK(table() == loaded);
    return 0;
}
