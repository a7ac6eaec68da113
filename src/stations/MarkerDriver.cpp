#include "stations/MarkerDriver.h"

std::string MarkerDriver::Name() {
    return call<std::string>("Name", [](auto& d) -> decltype(d.Name()) { return d.Name(); });
}

int16_t MarkerDriver::load_job(const std::string& job_name) {
    return call<int16_t>("load_job", [&](auto& d) -> decltype(d.load_job(job_name)) { return d.load_job(job_name); });
}

int16_t MarkerDriver::mark_chip() {
    return call<int16_t>("mark_chip", [](auto& d) -> decltype(d.mark_chip()) { return d.mark_chip(); });
}

int16_t MarkerDriver::mark_chip_done() {
    return call<int16_t>("mark_chip_done", [](auto& d) -> decltype(d.mark_chip_done()) { return d.mark_chip_done(); });
}

int16_t MarkerDriver::LaserPerform_home() {
    return call<int16_t>("LaserPerform_home",
                         [](auto& d) -> decltype(d.LaserPerform_home()) { return d.LaserPerform_home(); });
}

int16_t MarkerDriver::MoveRelative(double distance) {
    return call<int16_t>("MoveRelative",
                         [&](auto& d) -> decltype(d.MoveRelative(distance)) { return d.MoveRelative(distance); });
}

int16_t MarkerDriver::moveto(double position) {
    return call<int16_t>("moveto", [&](auto& d) -> decltype(d.moveto(position)) { return d.moveto(position); });
}

int16_t MarkerDriver::move(double position) {
    return call<int16_t>("move", [&](auto& d) -> decltype(d.move(position)) { return d.move(position); });
}

int16_t MarkerDriver::Max_LabelRetries() {
    return call<int16_t>("Max_LabelRetries",
                         [](auto& d) -> decltype(d.Max_LabelRetries()) { return d.Max_LabelRetries(); });
}

void MarkerDriver::Max_LabelRetries(int16_t n) {
    call<void>("Max_LabelRetries", [&](auto& d) -> decltype(d.Max_LabelRetries(n)) { d.Max_LabelRetries(n); });
}

int16_t MarkerDriver::run_label_system() {
    return call<int16_t>("run_label_system",
                         [](auto& d) -> decltype(d.run_label_system()) { return d.run_label_system(); });
}

int32_t MarkerDriver::ApplyLabelTimeBrady(int16_t index) {
    return call<int32_t>("ApplyLabelTimeBrady", [&](auto& d) -> decltype(d.ApplyLabelTimeBrady(index)) {
        return d.ApplyLabelTimeBrady(index);
    });
}

int16_t MarkerDriver::label_run_cycle() {
    return call<int16_t>("label_run_cycle",
                         [](auto& d) -> decltype(d.label_run_cycle()) { return d.label_run_cycle(); });
}

void MarkerDriver::RefreshIndicators() {
    call<void>("RefreshIndicators", [](auto& d) -> decltype(d.RefreshIndicators()) { d.RefreshIndicators(); });
}
