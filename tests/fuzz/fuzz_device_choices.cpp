// The device choices of the command line, any bytes: each device's choice is made or refused
// with a reason, as the usage says. "" and "hardware" choose the real device, "sim" the
// simulated one, "sim:" followed by faults parted by commas the simulated one with those faults,
// every fault named and known (an empty one is refused, and so is a number out of its range);
// the vision also takes "program:PATH" with a path. The simulated device that is made carries
// the faults named, the last of a kind counting.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "FuzzMachine.h"
#include "platform/MotionCard.h"
#include "platform/PathMap.h"
#include "platform/PortIo.h"
#include "platform/ProcessStarter.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedCard.h"
#include "platform/SimulatedVision.h"
#include "platform/VisionLibrary.h"

namespace {

// The faults after "sim:", or nothing when the choice is not "sim" or "sim:..."; an empty list
// for "sim".
std::optional<std::vector<std::string>> faults_of(const std::string& choice) {
    if (choice == "sim") return std::vector<std::string>{};
    if (!choice.starts_with("sim:")) return std::nullopt;
    std::vector<std::string> out;
    size_t pos = 4;
    for (;;) {
        const size_t comma = choice.find(',', pos);
        out.push_back(choice.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) return out;
        pos = comma + 1;
    }
}

std::optional<int64_t> decimal(std::string_view s) {
    const bool minus = !s.empty() && s[0] == '-';
    const std::string_view digits = s.substr(minus ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const size_t first = digits.find_first_not_of('0');
    if (first != std::string_view::npos && digits.size() - first > 10) return std::nullopt;
    int64_t v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    if (minus) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return v;
}

std::optional<uint32_t> hex(std::string_view s) {
    if (s.empty() || s.size() > 8 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(std::string(s), nullptr, 16));
}

// The whole text as a float, as the score is read: a number too large for a float, or too small
// to be told from zero, is refused rather than taken as some other value.
std::optional<float> float_number(std::string_view s) {
    float v = 0;
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v);
    if (s.empty() || ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

void board(const std::string& choice, const Clock& clock) {
    std::string error;
    const std::unique_ptr<PortIo> made = PortIo::make(choice, clock, error);
    FUZZ_CHECK((made == nullptr) != error.empty());
    auto* sim = dynamic_cast<SimulatedBoard*>(made.get());
    if (choice.empty() || choice == "hardware") {
        FUZZ_CHECK(made && !sim);
        return;
    }
    const auto faults = faults_of(choice);
    bool silent = false, air = true, known = faults.has_value();
    uint32_t open_error = 0;
    for (const std::string& f : faults.value_or(std::vector<std::string>{})) {
        if (f == "silent") {
            silent = true;
        } else if (f == "no-air") {
            air = false;
        } else if (const auto code = f.starts_with("open-error=") ? hex(f.substr(11)) : std::nullopt; code && *code) {
            open_error = *code;
        } else {
            known = false;
        }
    }
    FUZZ_CHECK((sim != nullptr) == known);
    if (!sim) return;
    FUZZ_CHECK((sim->open() == 0) == (open_error != 0));
    FUZZ_CHECK(sim->last_error() == open_error);
    FUZZ_CHECK(sim->busy_line() == silent);
    FUZZ_CHECK(((sim->machine_state & 0x10) != 0) == air);
}

void card(const std::string& choice, const Clock& clock) {
    std::string error;
    const std::unique_ptr<MotionCard> made = MotionCard::make(choice, clock, error);
    FUZZ_CHECK((made == nullptr) != error.empty());
    auto* sim = dynamic_cast<SimulatedCard*>(made.get());
    if (choice.empty() || choice == "hardware") {
        FUZZ_CHECK(made && !sim);
        return;
    }
    const auto faults = faults_of(choice);
    bool known = faults.has_value();
    int16_t init = 0;
    for (const std::string& f : faults.value_or(std::vector<std::string>{})) {
        const size_t eq = f.find('=');
        const std::optional<int64_t> n = eq == std::string::npos ? std::nullopt : decimal(f.substr(eq + 1));
        const std::string key = f.substr(0, eq);
        if (n && key == "init" && *n >= INT16_MIN && *n <= INT16_MAX)
            init = static_cast<int16_t>(*n);
        else if (!(n && (key == "stall" || key == "error-limit") && *n >= 0 && *n < 8))
            known = false;
    }
    FUZZ_CHECK((sim != nullptr) == known);
    if (sim) FUZZ_CHECK(sim->dsp_init(0x300) == init);
}

void vision(const std::string& choice) {
    static VirtualClock clock;
    static Pump pump(clock);
    static ProcessStarter processes(pump);
    static const PathMap paths(fuzz::scratch_dir());
    std::string error;
    const std::unique_ptr<VisionLibrary> made = VisionLibrary::make(choice, paths, processes, error);
    FUZZ_CHECK((made == nullptr) != error.empty());
    if (choice.empty() || choice == "hardware") {
        FUZZ_CHECK(dynamic_cast<NoVisionLibrary*>(made.get()));
        return;
    }
    if (choice.starts_with("program:")) {
        FUZZ_CHECK((dynamic_cast<ProcessVision*>(made.get()) != nullptr) == (choice.size() > 8));
        return;
    }
    const auto faults = faults_of(choice);
    bool known = faults.has_value(), no_library = false, no_start = false, no_task = false;
    std::optional<float> score;
    for (const std::string& f : faults.value_or(std::vector<std::string>{})) {
        if (f == "no-library") {
            no_library = true;
        } else if (f == "no-start") {
            no_start = true;
        } else if (f == "task-0") {
            no_task = true;
        } else if (const auto v = f.starts_with("score=") ? float_number(f.substr(6)) : std::nullopt) {
            score = v;
        } else {
            known = false;
        }
    }
    auto* sim = dynamic_cast<SimulatedVision*>(made.get());
    FUZZ_CHECK((sim != nullptr) == known);
    if (!sim) return;
    FUZZ_CHECK(sim->library_missing == no_library && sim->start_fails == no_start &&
               sim->start_gives_no_task == no_task);
    if (score) FUZZ_CHECK(sim->pixel_scene[4] == *score && sim->world_scene[4] == *score);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VirtualClock clock;
    const std::string choice(fuzz::text(data, size));
    board(choice, clock);
    card(choice, clock);
    vision(choice);
    return 0;
}
