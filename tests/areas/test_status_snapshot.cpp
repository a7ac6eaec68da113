#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "TestMachine.h"
#include "areas/CStdNok.h"

namespace {

namespace fs = std::filesystem;

// A programmer site that answers a fixed status and notes the sockets it was asked for.
class FakeSite final : public CStdNok {
public:
    FakeSite(Machine& m, int16_t s) : CStdNok(m), status(s) {}
    int16_t Getstatus(int socket) override {
        asked.push_back(socket);
        return status;
    }
    int16_t status;
    std::vector<int> asked;
};

using Words = std::array<int16_t, 17>;

// The 34 bytes of a record: 17 words, low byte first.
std::string record(const Words& w) {
    std::string out;
    for (int16_t v : w) {
        const auto u = static_cast<uint16_t>(v);
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

}  // namespace

class StatusSnapshotTest : public MachineTest {
protected:
    // Configures one site per status given (sites 1..n, areas 17..16 + n).
    void configure_sites(const std::vector<int16_t>& statuses) {
        for (auto& s : m().sites) s.reset();
        m().settings.last_area = static_cast<int16_t>(16 + statuses.size());
        for (size_t i = 0; i < statuses.size(); ++i) m().sites[17 + i] = std::make_unique<FakeSite>(m(), statuses[i]);
    }
    FakeSite& site(int n) { return static_cast<FakeSite&>(*m().sites[static_cast<size_t>(16 + n)]); }
    std::filesystem::path file() const { return dir / "remote.sts"; }
};

TEST_F(StatusSnapshotTest, RecordHoldsTheAlarmStateAndSocket1OfEachSite) {
    // Pins the layout byte for byte: alarm 6 with lamp 2 is word 4 = 62; site 1 is word 5.
    m().core.alarm_level = ALARM_ALARM;
    m().core.lamp_state = 2;
    configure_sites({2, 255, -2});
    EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_TRUE);
    const std::string expected(
        "\0\0\0\0\0\0\0\0"  // words 0..3
        "\x3E\0"            // 62
        "\x02\0"            // PASS
        "\xFF\0"            // FAIL_255
        "\xFE\xFF"          // -2
        "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
        34);
    EXPECT_EQ(read_file(file()), expected);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(site(n).asked, std::vector<int>{1}) << "site " << n;

    struct Case {
        int16_t alarm, lamp;
        std::vector<int16_t> statuses;
        Words words;
    } cases[] = {
        {0, 0, {}, {}},
        {7,
         4,
         {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17},
         {0, 0, 0, 0, 74, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}},
        {1, 3, {0, 0}, {0, 0, 0, 0, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alarm " << c.alarm << " lamp " << c.lamp);
        restart();
        m().core.alarm_level = c.alarm;
        m().core.lamp_state = c.lamp;
        configure_sites(c.statuses);
        EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_TRUE);
        EXPECT_EQ(read_file(file()), record(c.words));
    }
}

TEST_F(StatusSnapshotTest, WordsOfSitesNoLongerConfiguredKeepTheirValues) {
    configure_sites({2, 2, 2, 2, 2, 2});
    ASSERT_EQ(m().MWzAdds.write_remote_status(), VB_TRUE);
    configure_sites({3, 3, 3, 3});
    m().sites[18].reset();  // a site whose object is not there keeps its word too
    ASSERT_EQ(m().MWzAdds.write_remote_status(), VB_TRUE);
    EXPECT_EQ(read_file(file()), record({0, 0, 0, 0, 0, 3, 2, 3, 3, 2, 2}));

    // A new program starts from zeros.
    restart();
    configure_sites({3, 3, 3, 3});
    ASSERT_EQ(m().MWzAdds.write_remote_status(), VB_TRUE);
    EXPECT_EQ(read_file(file()), record({0, 0, 0, 0, 0, 3, 3, 3, 3}));
}

TEST_F(StatusSnapshotTest, MoreThanTwelveSitesLeaveTheFileAsItWas) {
    std::vector<int16_t> twelve(12, 2);
    configure_sites(twelve);
    ASSERT_EQ(m().MWzAdds.write_remote_status(), VB_TRUE);
    const std::string written = read_file(file());
    EXPECT_EQ(written, record({0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));

    for (int sites : {13, 24}) {
        SCOPED_TRACE(testing::Message() << sites << " sites");
        m().core.alarm_level = ALARM_ALARM;
        configure_sites(std::vector<int16_t>(static_cast<size_t>(sites), 3));
        EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_FALSE);
        EXPECT_EQ(read_file(file()), written);
    }
    std::filesystem::remove(file());
    EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_FALSE);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(StatusSnapshotTest, AnOldLongerFileIsCutToTheRecord) {
    write_file(file(), std::string(100, 'x'));
    configure_sites({5});
    EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_TRUE);
    EXPECT_EQ(read_file(file()), record({0, 0, 0, 0, 0, 5}));
}

// Each failure is told by name with what stands there, once until a write succeeds. Before,
// nothing was told.
TEST_F(StatusSnapshotTest, AFileThatCannotBeWrittenGivesFalseIsToldOnceAndTheNextWriteWorks) {
    claim_diag("Status snapshot not written");
    // The event log that keeps what is told; gone with the program directory, it is told too.
    fs::create_directories(dir / "log");
    for (const char* name :
         {"log.BAK", "log1.MDB", "log2.MDB", "log3.MDB", "log4.MDB", "log5.MDB", "log6.MDB", "log7.MDB"})
        fs::copy_file(source_dir() / "demo" / "log" / "log.BAK", dir / "log" / name);
    op.default_button = 1;
    configure_sites({2});
    std::filesystem::create_directory(file());  // something else stands at the file's name
    EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_FALSE);
    EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_FALSE);
    EXPECT_EQ(diags, std::vector<std::string>{"Status snapshot not written, the outside monitor is not told: " +
                                              file().string() + ": remote.sts is a directory"});
    EXPECT_TRUE(op.shown.empty());
    std::filesystem::remove(file());
    EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_TRUE);
    EXPECT_EQ(read_file(file()), record({0, 0, 0, 0, 0, 2}));

    diags.clear();
    std::filesystem::remove_all(dir.path());  // the program directory is gone
    EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_FALSE);
    EXPECT_EQ(m().MWzAdds.write_remote_status(), VB_FALSE);
    EXPECT_EQ(diags, std::vector<std::string>{"Status snapshot not written, the outside monitor is not told: " +
                                              file().string() + ": Path not found"});
    std::filesystem::create_directory(dir.path());
}
