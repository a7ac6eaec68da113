#include "jobs/MReport.h"

#include <cerrno>
#include <cmath>
#include <system_error>

#include "core/Areas.h"
#include "core/RunError.h"
#include "jobs/MachineJobs.h"
#include "jobs/CStdJob.h"
#include "jobs/JobHelpers.h"
#include "platform/LegacyValues.h"
#include "jobs/ShareFiles.h"
#include "jobs/StatRecords.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace mod {

namespace {

bool has(const std::string& line, const char* word) { return jobs::ifind(line, word) != std::string::npos; }

// The number after the line's first colon.
double count_of(const std::string& line) {
    size_t colon = line.find(':');
    return colon == std::string::npos ? 0.0 : leading_number(line.substr(colon + 1));
}

// A whole-number sum: each addition is rounded as a whole, and the sum stays in 32 bits.
int32_t add_count(int32_t sum, double v) {
    double r = round_half_even(static_cast<double>(sum) + v);
    if (std::isnan(r)) return sum;
    return r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(r);
}

std::string order_report_path(MachineJobs& m, const std::string& name) {
    return m.CStdJob->REPORT_PATH() + "\\" + name + ".txt";
}

}  // namespace

int32_t MReport::count_programmed_devices(const std::string& order_name) const {
    auto text = share::read_bytes(m, share::native(m, order_report_path(m, order_name)), share::kOrderReportLimit);
    if (!text) return 0;
    int32_t sum = 0;
    for (const std::string& line : share::split_lines(*text))
        if (has(line, "programmed devices :")) sum = add_count(sum, count_of(line));
    return sum;
}

int32_t MReport::append_programmer_report(const std::string& report_path, std::string& order_report, int16_t n,
                                          std::vector<fs::path>& read_reports) {
    if (report_path.empty()) return 0;
    const fs::path p = share::native(m, report_path);
    // A report that is not read stays where it is, neither gathered nor removed. A programmer
    // without a report has nothing to tell; one too large is told by the read.
    int err = 0;
    auto text = share::read_bytes(m, p, share::kReadLimit, &err);
    if (!text) {
        share::tell_not_read(m, err, p, share::kReadLimit,
                             "Report of programmer " + std::to_string(n) +
                                 " not read, neither it nor its devices are in the order report");
        return 0;
    }
    order_report += "Programmer " + std::to_string(n) + ":\r\n";
    int32_t sum = 0;
    int state = 1;
    for (const std::string& line : share::split_lines(*text)) {
        switch (state) {
            case 1:
                if (has(line, "PROM")) {
                    order_report += line.substr(jobs::ifind(line, "PROM")) + "\r\n";
                    state = 2;
                }
                break;
            case 2:
                if (has(line, "Date")) {
                    order_report += line + "\r\n";
                    state = 3;
                }
                break;
            case 3:
                order_report += line + "\r\n";
                if (has(line, "Checksum")) state = 4;
                break;
            case 4:
                if (has(line, "Total")) {
                    order_report += line + "\r\n";
                    state = 5;
                }
                break;
            case 5:
                if (has(line, "ESC Key")) {
                    state = 6;
                    break;
                }
                order_report += line + "\r\n";
                if (has(line, "programmed devices :")) sum = add_count(sum, count_of(line));
                break;
            default: break;
        }
    }
    read_reports.push_back(p);
    return sum;
}

void MReport::write_report() {
    // Without a report directory (another make) there are no order reports.
    if (m.CStdJob->REPORT_PATH().empty()) return;
    const std::string& order = m.CStdJob->OrderNumber();
    const std::string name = order.empty() ? "Default" : order;
    const fs::path report = share::native(m, order_report_path(m, name));
    // The programmers' reports wait for an order report that can take them.
    const auto not_written = [&](const std::string& fault) {
        m.report_fault("Order report not written, the programmers' reports are kept for the next one: " +
                       printable_bytes(report.string()) + ": " + fault);
    };
    std::string text;
    int err = 0;
    if (auto old = share::read_bytes(m, report, share::kOrderReportLimit, &err)) {
        text = std::move(*old);
    } else if (err == EFBIG) {
        return;  // told by the read
    } else if (std::error_code ec; err != ENOENT || !fs::is_directory(report.parent_path(), ec)) {
        return not_written(file_error(err, report, share::kOrderReportLimit).description);
    }
    // Counted once the report is known to be readable, so that one too large is told once.
    int64_t total = count_programmed_devices(name);

    std::vector<fs::path> read_reports;
    for (int n = 1; n <= areas::programmers_fitted(m.settings.last_area); ++n)
        total = stat_layout::clamp_sum(total, append_programmer_report(m.CStdJob->programmer_file(n, "default.rpt"),
                                                                       text, static_cast<int16_t>(n), read_reports));
    if (total > 0) text += "\r\nTotal devices : " + std::to_string(total) + "\r\n\r\n";

    // Past its reader's bound the report would take no programmer's report again.
    if (text.size() > share::kOrderReportLimit) return not_written(too_large_to_write(share::kOrderReportLimit));
    if (const int write_err = write_file_atomically(report, text))
        return not_written(file_error(write_err, report).description);
    // A report left behind would be gathered again into the next one.
    for (const fs::path& p : read_reports)
        if (!share::remove_file(p))
            m.report_fault("Programmer's report gathered but not removed, the next order report takes it again: " +
                           printable_bytes(p.string()));
}

}  // namespace mod
