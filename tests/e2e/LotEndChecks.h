#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TempFiles.h"
#include "WholeLot.h"
#include "machine/Machine.h"
#include "jobs/StatRecords.h"

// What every whole lot leaves behind: the job marked stopped in its status file, the lot's
// counters in the machine status image, and the lot start's checklist as the only prompt.
inline void expect_lot_end_files_and_prompts(WholeLot& lot, const LotCounters& r) {
    const std::string stx = lot.job_status_file();
    ASSERT_EQ(stx.size(), JobStatRecord::kSize);
    JobStatRecord job;
    std::copy(stx.begin(), stx.end(), job.bytes.begin());
    // The simulated programmers hand no results to the statistics, so its counters stay.
    EXPECT_EQ(job.state(), "Stopped");

    const std::string image = read_file(lot.dir / "machstat.img");
    EXPECT_NE(image.find(" " + std::to_string(r.chips_done) + " "), std::string::npos);
    EXPECT_NE(image.find(" " + std::to_string(r.chips_failed) + " "), std::string::npos);

    ASSERT_GE(lot.op.shown.size(), 1u);
    EXPECT_EQ(lot.op.shown.front().caption, "Orvel  RUN");
    for (size_t i = 1; i < lot.op.shown.size(); ++i) ADD_FAILURE() << "prompt: " << lot.op.shown[i].text;
}
