#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct MachineJobs;

namespace mod {

// The order report: every programmer's report gathered into one text file per order.
class MReport {
public:
    explicit MReport(MachineJobs& m) : m(m) {}

    // Appends one block (each readable programmer report and the running total) to the order
    // report of the active job. A report is removed only once the order report holding it has
    // been written.
    void write_report();
    // Sum of the numbers of the lines with "programmed devices :" in the order report of that name.
    int32_t count_programmed_devices(const std::string& order_name) const;
    // Appends the header and the telling lines of one programmer's report to `order_report`;
    // returns the sum of the count lines copied (0 when the report cannot be read). A report that
    // was read is added to `read_reports`, to be removed by the caller.
    int32_t append_programmer_report(const std::string& report_path, std::string& order_report, int16_t n,
                                     std::vector<std::filesystem::path>& read_reports);

private:
    MachineJobs& m;
};

}  // namespace mod
