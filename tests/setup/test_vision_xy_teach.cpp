/*
 * Drives a chip's round trip between a taught place and the camera on simulated hardware, with a
 * fake hand that records the labels selected and the switches pressed. The tests call teach or
 * correct and judge the result by those records, by the cup and socket outputs and by the offsets
 * handed to the shown callback. Assigning a new FakeHand clears the hand's records between runs,
 * while shown keeps growing through a test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "FakeTeachHand.h"
#include "GantryFixture.h"
#include "motion_io/IoPointMap.h"
#include "platform/SimulatedVision.h"
#include "setup/TeachLabels.h"
#include "setup/VisionXYTeach.h"
#include "stations/CVisionSystem.h"

// The camera teach over the simulated card, board and camera, the teach window stood in for:
// the selected place is tray 1 (label 0), the chip lies 0.0123 in right of the reference.
class VisionXYTeachTest : public GantryTest {
protected:
    VisionXYTeachTest() {
        create_on_card();
        m().settings.VisionSystem = "COGNEX";
        m().PackageTable.set(rec::vision_min_score, 80);
        m().PackageTable.set(rec::vision_use, 1);
        m().setup.teach_label_index = 0;
        m().setup.teach_place_name = "TRAY_1";
        sim.program_runs(4100);
        m().vision_library = &sim;
        m().vision_link = std::make_unique<CVisionSystem>(m());
        sim.world_scene[0] = 0.0123f;
        vision.shown = [this](const VisionOffsets& o) { shown.push_back(o); };
    }
    // The simulated camera belongs to this fixture and is destroyed before the base class that
    // owns the machine, so the machine must stop pointing at it here.
    ~VisionXYTeachTest() override { m().vision_library = &m().no_vision_library; }

    // The bit is active low: 0 reads as on.
    bool output_on(int16_t point) { return m().Mquibo.io_bit(point, 2) == 0; }
    // The chip went back down at the place after the camera: the last presses lower and raise
    // the cup at its drop height.
    bool put_back() const {
        // The size check comes first because size() - 2 is unsigned and would wrap to a huge index
        // with fewer than two presses.
        const auto& p = hand.presses;
        return p.size() >= 2 && p[p.size() - 2] == std::pair{TeachSwitch::drop_off, true} &&
               p.back() == std::pair{TeachSwitch::drop_off, false};
    }

    SimulatedVision sim{m().paths};
    FakeHand hand;
    // Declared after hand because it is built on it and presses its switches.
    VisionXYTeach vision{m(), hand};
    std::vector<VisionOffsets> shown;
};

TEST_F(VisionXYTeachTest, TheChipGoesToTheCameraAndBackWhateverTheCameraSays) {
    const std::optional<VisionOffsets> found = vision.teach();
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->passed());
    EXPECT_NEAR(found->x, 0.0123, 1e-6);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].result, found->result);
    EXPECT_EQ(hand.selected, (std::vector<int16_t>{0, teach::kVisionLabel, 0}));
    EXPECT_TRUE(put_back());
    EXPECT_FALSE(output_on(io::kCupVacuum));
    EXPECT_FALSE(output_on(io::kSocketOpener));

    // The camera not in use: no inspection, an empty result, and the chip still goes back.
    m().PackageTable.set(rec::vision_use, 0);
    // The new hand drops the first run's presses, so put_back() below can only be satisfied by
    // this run.
    hand = FakeHand{};
    // An empty result is still a value; nullopt is kept for a chip that was never carried.
    const std::optional<VisionOffsets> unused = vision.teach();
    ASSERT_TRUE(unused.has_value());
    EXPECT_FALSE(unused->passed());
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(put_back());
    EXPECT_FALSE(output_on(io::kCupVacuum));
}

TEST_F(VisionXYTeachTest, NothingIsCarriedFromAPlaceTheCupMayNotGoDownAt) {
    struct Case {
        const char* what;
        bool arrives, lowering_allowed;
    };
    // Each row breaks one condition and leaves the other good, so either one alone has to prevent
    // the pick-up.
    const Case cases[] = {{"not arrived", false, true}, {"crash zone", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hand = FakeHand{};
        hand.arrives = c.arrives;
        hand.lowering_allowed = c.lowering_allowed;
        EXPECT_EQ(vision.teach(), std::nullopt);
        EXPECT_TRUE(hand.presses.empty());
        EXPECT_EQ(hand.selected, (std::vector<int16_t>{0}));
        EXPECT_FALSE(output_on(io::kCupVacuum));
    }
}

TEST_F(VisionXYTeachTest, TheCorrectionReturnsToTheEditedPlaceBeforeItPutsTheChipDown) {
    size_t presses_when_back = 0;
    // The callback stands for the return to the place and notes how many presses came before it.
    // With n presses noted, index n - 1 is the last one before the return and index n the first
    // one after it.
    const std::optional<VisionOffsets> found =
        vision.correct(0, true, [&] { presses_when_back = hand.presses.size(); });
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->passed());
    // Unlike teach, correct selects only the camera label; the way back is left to the callback.
    EXPECT_EQ(hand.selected, (std::vector<int16_t>{teach::kVisionLabel}));
    ASSERT_GT(presses_when_back, 0u);
    EXPECT_EQ(hand.presses[presses_when_back - 1], (std::pair{TeachSwitch::pick_up, false}));
    EXPECT_EQ(hand.presses.at(presses_when_back), (std::pair{TeachSwitch::drop_off, true}));
    EXPECT_FALSE(output_on(io::kCupVacuum));
    EXPECT_FALSE(output_on(io::kSocketOpener));

    // When the cup may not go down nothing is picked up, so the callback must not run either.
    hand = FakeHand{};
    hand.lowering_allowed = false;
    bool went_back = false;
    EXPECT_EQ(vision.correct(0, true, [&] { went_back = true; }), std::nullopt);
    EXPECT_FALSE(went_back);
    EXPECT_TRUE(hand.presses.empty());
}
