#include <array>
#include <cstdint>
#include <string>

#include "VisionFixture.h"
#include "core/PackageRecords.h"
#include "stations/VisionService.h"

// The vision service runs headless: the teach sequence, its prompt, the save and the log entry
// need no window.
TEST_F(VisionTest, ServiceTeachesAsksAndSavesTheFoundPoseWithoutAWindow) {
    sim->program_runs(4100);
    link().ASIGN_Ref_WorldPosition(0, 250);
    sim->world_scene = {0.0625f, 1.5f, 0.5625f, 1.0f, 90.0f, 0.0f};
    VisionService service(m());
    int shown = 0;
    service.changed = [&] { ++shown; };

    op.expect("Value changed.\rSave?", 2);  // No: the pose is read, the reference stays
    service.teach("&Teach");
    EXPECT_EQ(sim->teach_count, 1);
    EXPECT_EQ(service.pose[0], "X: 0.063");
    EXPECT_EQ(service.pose[3], "S: 1.000");
    EXPECT_EQ(service.reference[0], "");
    EXPECT_EQ(link().reference_pose[0], 0.25f);
    EXPECT_TRUE(log_entries().empty());
    EXPECT_GT(shown, 0);
    EXPECT_FALSE(service.busy);

    op.expect("Value changed.\rSave?", 1);  // Yes: saved, shown and logged under the caption
    service.teach("&Teach");
    EXPECT_EQ(sim->teach_count, 2);
    EXPECT_EQ(service.reference, (std::array<std::string, 3>{"X: 0.063", "Y: 1.500", "A: 0.563"}));
    EXPECT_EQ(in_package_file(rec::vision_ref_x), std::optional<long>(62));
    EXPECT_EQ(log_entries(), (std::vector<std::string>{"File saved: VIS.txt | OK", "VISION SYSTEM:&Teach | OK"}));

    // While a teach, find or inspection runs, another is not started, and the light, the limit
    // and help are refused.
    service.busy = true;
    service.teach("&Teach");
    service.find();
    EXPECT_EQ(sim->teach_count, 2);
    const int32_t limit = m().PackageTable[rec::vision_min_score];
    EXPECT_FALSE(service.light(true));
    service.limit_typed("50");
    service.show_help();
    EXPECT_EQ(m().PackageTable[rec::vision_min_score], limit);
    EXPECT_TRUE(m().ContextIDs.recorder.calls.empty());
}

TEST_F(VisionTest, ServiceTakesOnlyALimitAbove30AndBelow101) {
    m().PackageTable.set(rec::vision_min_score, 80);
    VisionService service(m());
    const struct {
        const char* typed;
        int32_t stored;
    } cases[] = {{"30", 80}, {"101", 80}, {"", 80}, {"31", 31}, {"90.5", 90}, {"100", 100}};
    for (const auto& c : cases) {
        service.limit_typed(c.typed);
        EXPECT_EQ(m().PackageTable[rec::vision_min_score], c.stored) << c.typed;
    }
    EXPECT_EQ(service.min_score_text(), "100");
    EXPECT_EQ(in_package_file(rec::vision_min_score), std::optional<long>(100));
}
