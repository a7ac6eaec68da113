// A lot kept at the program's end is continued from its image copy after the next start; a copy
// that is damaged is told and set aside, and machstat.img is never replaced by it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "EventLogRows.h"
#include "WholeProgram.h"
#include "jobs/CStdJob.h"
#include "run/ProductionLoop.h"
#include "setup/SetupWindow.h"

namespace {

namespace fs = std::filesystem;
using whole_program::WholeProgramTest;

struct Damage {
    const char* name;
    std::function<std::string(std::string)> make;
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

class DamagedLotImageTest : public WholeProgramTest, public ::testing::WithParamInterface<Damage> {};

// The lot ended by SIGTERM with three chips delivered, its copy damaged, then Start, Run and "NO,
// continue last Lot.": the copy is told by name and set aside as it was, machstat.img is left as the
// orderly end saved it, and the lot goes on from there with its chips and counts to its end. Before,
// the damaged copy replaced machstat.img, whose bytes were then set aside as damaged.
TEST_P(DamagedLotImageTest, IsToldAndSetAsideAndTheLotGoesOnFromMachstatImg) {
    Deck at_end;
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run(
        [this](ProductionLoop&) {
            if (m().lot.chips_done < 3 || m().Mrunning.chip_transfer.chip_in_hand() || deck().sockets_full < 3)
                return false;
            m().start_and_shut_down.on_termination_signal(SIGTERM);
            return true;
        },
        [&](SetupWindow&, ProductionLoop&) { at_end = deck(); });
    ASSERT_TRUE(m().start_and_shut_down.run_requested_shut_down());
    m().start_and_shut_down.end_program();
    ASSERT_TRUE(op.script.empty());
    ASSERT_GE(at_end.done, 3) << "the lot did not get that far";
    ASSERT_LT(at_end.done, 6);

    const fs::path copy = native(m().CStdJob->lot_image_path());
    const fs::path image = dir / "machstat.img";
    ASSERT_TRUE(fs::exists(copy)) << "the end kept the lot's image copy";
    const std::string damaged = GetParam().make(read_file(copy));
    write_file(copy, damaged);
    const std::string image_before = read_file(image);

    setup.reset();
    start.reset();
    restart();
    op.shown.clear();
    // Told as the set-up window puts the kept lot back.
    op.expect("the lot's image copy, does not hold the work areas as they are", 1);
    op.expect("NO, continue last Lot.", 2);
    Deck continued;
    std::string image_continued;
    bool seen = false;
    start_and_run(
        [&](ProductionLoop&) {
            // The first pass of the lot, before any chip has moved.
            if (seen || m().run.RunCycle == 0) return false;
            continued = deck();
            image_continued = read_file(image);
            seen = true;
            return false;
        },
        [](SetupWindow&, ProductionLoop&) {});
    ASSERT_TRUE(seen) << "the lot did not start";
    EXPECT_TRUE(op.script.empty());
    EXPECT_EQ(op.shown.size(), 2u) << op.shown.back().text;
    const std::string told = op.shown.empty() ? std::string() : op.shown[0].text;
    EXPECT_NE(told.find(copy.string()), std::string::npos) << told;
    EXPECT_NE(told.find("It is set aside as " + copy.filename().string() + ".damaged."), std::string::npos) << told;
    EXPECT_NE(told.find("The lot continues from machstat.img as it stands."), std::string::npos) << told;
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(read_file(copy.string() + ".damaged") == damaged) << "the copy set aside as it was";
    EXPECT_TRUE(image_continued == image_before) << "machstat.img replaced";
    EXPECT_FALSE(fs::exists(dir / "machstat.img.damaged"));
    bool logged = false;
    for (const auto& [event, comment] : event_log_rows(dir.path()))
        logged = logged || (event.find(copy.filename().string() + " damaged, set aside") != std::string::npos &&
                            comment == "Error");
    EXPECT_TRUE(logged);

    // The orderly end saved the lot in machstat.img: it goes on with its chips and counts.
    EXPECT_EQ(continued.done, at_end.done);
    EXPECT_EQ(continued.failed, at_end.failed);
    EXPECT_EQ(continued.places, at_end.places) << "the trays and sockets as the lot left them";
    const Deck last = deck();
    EXPECT_TRUE(lot_ended()) << "done " << last.done;
    EXPECT_EQ(last.done, 6);
    EXPECT_EQ(last.sockets_full, 0);
    const int input_chips = at_end.not_tested + at_end.passed + at_end.failed_on_trays + at_end.sockets_full;
    EXPECT_EQ(input_chips - last.not_tested, last.passed + last.failed) << "chips taken and delivered";
}

INSTANTIATE_TEST_SUITE_P(Copies, DamagedLotImageTest,
                         ::testing::Values(Damage{"Cut", [](std::string b) { return b.substr(0, b.size() / 2); }},
                                           Damage{"OneByteChanged",
                                                  [](std::string b) {
                                                      // The first counter after the package's name: a number that is
                                                      // none.
                                                      b[b.find_first_of("0123456789", b.find('\n'))] = 'x';
                                                      return b;
                                                  }}),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

}  // namespace
