/*
 * Turns the start-up choice into one of three backends, or into null with a reason in error. The
 * fixed name and the "program:" prefix are tested first, and the rest must name a simulation,
 * whose faults are then set one by one on the new object.
 */
#include "platform/VisionLibrary.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/SimChoice.h"
#include "platform/SimulatedVision.h"

std::unique_ptr<VisionLibrary> VisionLibrary::make(const std::string& choice, const PathMap& paths,
                                                   ProcessStarter& processes, std::string& error) {
    if (choice.empty() || choice == "hardware") return std::make_unique<NoVisionLibrary>();
    std::string_view rest(choice);
    // Everything after the prefix is the path, so colons and commas in it are kept.
    if (rest.substr(0, 8) == "program:") {
        if (rest.size() == 8) {
            error = "vision program \"" + choice + "\" needs the program's path";
            return nullptr;
        }
        return std::make_unique<ProcessVision>(paths, processes, std::string(rest.substr(8)));
    }
    if (!sim_choice::names_simulation(choice)) {
        error = "unknown vision choice \"" + choice + "\" (hardware, sim[:faults] or program:PATH)";
        return nullptr;
    }
    auto sim = std::make_unique<SimulatedVision>(paths);
    for (const std::string_view item : sim_choice::faults(choice)) {
        if (item == "no-library") {
            sim->library_missing = true;
        } else if (item == "no-start") {
            sim->start_fails = true;
        } else if (item == "task-0") {
            sim->start_gives_no_task = true;
        } else if (item.substr(0, 6) == "score=") {
            const std::string_view n = item.substr(6);
            float score = 0;
            auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), score);
            // The number must fill the whole item, so "95x" is refused; "inf" and "nan" can be
            // parsed but are not finite.
            if (n.empty() || ec != std::errc() || p != n.data() + n.size() || !std::isfinite(score)) {
                error = "vision fault \"" + std::string(item) + "\" needs a number";
                return nullptr;
            }
            // Element 4 is the score; it is set in both scenes so that a find scores the same in
            // image and world coordinates.
            sim->pixel_scene[4] = score;
            sim->world_scene[4] = score;
        } else {
            error = "unknown vision fault \"" + std::string(item) + "\" (no-library, no-start, task-0, score=N)";
            return nullptr;
        }
    }
    return sim;
}
