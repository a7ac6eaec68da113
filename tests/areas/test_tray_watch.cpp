#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "BoardFixture.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "RecordingCanvas.h"

namespace {

const std::string kWarning = "NON-PROGRAMMED CHIPS ON TRAY";

}  // namespace

// Trays 1 to 3 of ten places each, their sensors on the simulated board, the deck picture of
// the run window on a recording canvas.
class TrayWatchTest : public BoardTest {
protected:
    void SetUp() override {
        start_board();
        m().settings.language_offset = 1000;
        m().settings.Orvel_MODE = 'A';
        m().PackageTable.set(101, 0);  // trays to trays
        for (int n = 1; n <= 3; ++n) make_tray(n, n == 3 ? TRAY_FAIL : TRAY_INPUT);
        m().core.run_picture = &picture;
    }
    void TearDown() override {
        m().core.run_picture = nullptr;
        BoardTest::TearDown();
    }

    void make_tray(int n, int16_t function) {
        auto t = std::make_unique<CArray>(m());
        t->SetArrayRows(5);
        t->SetArrayCols(2);
        t->SetDeviceXDistance(1.0);
        t->SetDeviceYDistance(1.0);
        t->SetArrayFunction(function);
        t->SetWhichArray(static_cast<int16_t>(n));
        t->SetArrayName("Tray " + std::to_string(n));
        t->SetArrayType(AREA_TRAY);
        m().trays[static_cast<size_t>(n)] = std::move(t);
    }
    CArray& tray(int n) { return *m().trays[static_cast<size_t>(n)]; }

    void put_in(int n) { board.set_input(12 + n, true); }
    void take_out(int n) { board.set_input(12 + n, false); }

    // As the run window does when it loads: note every tray's presence, then arm the watch.
    void arm() {
        for (int n = 1; n <= 3; ++n)
            if (m().trays[static_cast<size_t>(n)])
                m().core.tray_present[static_cast<size_t>(n)] = tray(n).Array_present();
        m().core.tray_present[0] = VB_TRUE;
    }

    void fill(int n, const std::vector<int16_t>& statuses) {
        for (size_t k = 0; k < statuses.size(); ++k) tray(n).Setstatus(static_cast<int>(k + 1), statuses[k]);
    }
    std::vector<int16_t> statuses(int n) {
        std::vector<int16_t> out;
        for (int k = 1; k <= tray(n).TotalDevice(); ++k) out.push_back(tray(n).Getstatus(k));
        return out;
    }
    static std::vector<int16_t> all(int16_t s) { return std::vector<int16_t>(10, s); }

    RecordingCanvas picture;
};

TEST_F(TrayWatchTest, TakingOutUnfinishedChipsWarnsOnceUntilMoreChipsAreDone) {
    put_in(1);
    arm();
    fill(1, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    m().lot.chips_done = 3;

    take_out(1);
    op.expect(kWarning, 1);
    m().MWzAdds.check_trays();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, m().MWzAdds.res_text(155) + "Tray 1");
    EXPECT_EQ(op.shown[0].caption, "*****  Tray 1 *****");
    EXPECT_EQ(op.shown[0].style, 1);
    EXPECT_EQ(m().core.alarm_level, ALARM_ALARM);
    EXPECT_EQ(statuses(1), all(NOT_PRESENT));
    EXPECT_EQ(m().core.tray_present[1], VB_FALSE);

    // Put back: an input tray starts over with every place to be programmed. The alarm level
    // stays for others to clear.
    put_in(1);
    m().MWzAdds.check_trays();
    EXPECT_EQ(statuses(1), all(NOT_TESTED));
    EXPECT_EQ(m().core.tray_present[1], VB_TRUE);
    EXPECT_EQ(m().core.alarm_level, ALARM_ALARM);

    // Taken out again with no chip done since the warning: no second warning.
    take_out(1);
    m().MWzAdds.check_trays();
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(statuses(1), all(NOT_PRESENT));

    // Once more chips are done, the next take-out warns again.
    m().lot.chips_done = 4;
    m().core.alarm_level = ALARM_NONE;
    put_in(1);
    m().MWzAdds.check_trays();
    take_out(1);
    op.expect(kWarning, 1);
    m().MWzAdds.check_trays();
    EXPECT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(m().core.alarm_level, ALARM_ALARM);

    // Nothing changed: nothing happens.
    m().MWzAdds.check_trays();
    EXPECT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(m().core.tray_present[1], VB_FALSE);
}

TEST_F(TrayWatchTest, OnlyUnfinishedChipsOnATrayThatIsNoFailTrayWarn) {
    struct Case {
        const char* what;
        int16_t function;
        std::vector<int16_t> statuses;
        bool warns;
    } cases[] = {
        {"empty, passed and absent places", TRAY_INPUT, {0, 2, 7, 0, 2, 7, 0, 0, 0, 0}, false},
        {"one failed chip", TRAY_INPUT, {0, 2, 3, 0, 0, 0, 0, 0, 0, 0}, true},
        {"one chip being tested", TRAY_INPUT, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"pass tray with a chip to program", TRAY_PASS, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"fail tray full of unfinished chips", TRAY_FAIL, all(NOT_TESTED), false},
    };
    int32_t done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_tray(2, c.function);
        put_in(2);
        arm();
        fill(2, c.statuses);
        m().lot.chips_done = ++done;
        m().core.alarm_level = ALARM_NONE;
        const size_t shown = op.shown.size();
        if (c.warns) op.expect(kWarning, 1);
        take_out(2);
        m().MWzAdds.check_trays();
        EXPECT_EQ(op.shown.size() - shown, c.warns ? 1u : 0u);
        EXPECT_EQ(m().core.alarm_level, c.warns ? ALARM_ALARM : ALARM_NONE);
        EXPECT_EQ(statuses(2), all(NOT_PRESENT));
        EXPECT_EQ(m().core.tray_present[2], VB_FALSE);
    }
}

TEST_F(TrayWatchTest, ATrayPutInStartsOverByItsFunctionAndIsRedrawn) {
    struct Case {
        int16_t function;
        int16_t status;
        const char* color;  // of the places on the deck picture
    } cases[] = {
        {TRAY_INPUT, NOT_TESTED, "c9"},
        {TRAY_PASS, EMPTY, "c8"},
        {TRAY_FAIL, EMPTY, "c8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function);
        make_tray(2, c.function);
        take_out(2);
        arm();
        fill(2, all(NOT_PRESENT));
        picture.ops.clear();
        put_in(2);
        m().MWzAdds.check_trays();
        EXPECT_EQ(statuses(2), all(c.status));
        EXPECT_EQ(m().core.tray_present[2], VB_TRUE);
        const auto places = picture.only({"filled_box"});
        int in_color = 0;
        for (const auto& op_line : places) in_color += op_line.ends_with(std::string(" ") + c.color);
        EXPECT_EQ(in_color, 10);
        EXPECT_FALSE(picture.only({"box"}).empty());  // the outline
    }

    // Without a run window, and with a tray whose object is gone, the watch still does its work.
    m().core.run_picture = nullptr;
    m().trays[2].reset();
    put_in(1);
    take_out(3);
    arm();
    take_out(1);
    put_in(3);
    m().MWzAdds.check_trays();
    EXPECT_EQ(m().core.tray_present[1], VB_FALSE);
    EXPECT_EQ(m().core.tray_present[3], VB_TRUE);
    EXPECT_EQ(statuses(3), all(EMPTY));
}

TEST_F(TrayWatchTest, WatchesOnlyWhenArmedWithTraysInUseAndNoTrayLoader) {
    struct Case {
        const char* what;
        char variant;
        vbool no_auto_tray_loader, disable_tray3, armed;
        int32_t io_mode;
        std::array<int16_t, 4> before, after;  // tray_present 0..3
    } cases[] = {
        {"variant A watches trays 1 to 3", 'A', 0, 0, -1, 0, {-1, 0, 0, 0}, {-1, -1, -1, -1}},
        {"trays as output of tubes", 'A', 0, 0, -1, 4, {-1, 0, 0, 0}, {-1, -1, -1, -1}},
        {"tape to trays", 'A', 0, 0, -1, 2, {-1, 0, 0, 0}, {-1, -1, -1, -1}},
        {"trays to tubes", 'A', 0, 0, -1, 5, {-1, 0, 0, 0}, {-1, -1, -1, -1}},
        {"tray 3 disabled is not watched", 'A', 0, -1, -1, 0, {-1, 0, 0, -1}, {-1, -1, -1, -1}},
        {"variant B watches trays 1 and 2", 'B', -1, 0, -1, 0, {-1, 0, 0, 0}, {-1, -1, -1, 0}},
        {"variant B with the tray loader", 'B', 0, 0, -1, 0, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
        {"not armed", 'A', 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"tubes to tubes", 'A', 0, 0, -1, 1, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
        {"tape to tubes", 'A', 0, 0, -1, 3, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m().settings.Orvel_MODE = c.variant;
        m().setup.no_auto_tray_loader = c.no_auto_tray_loader;
        m().settings.DisableTray3 = c.disable_tray3;
        m().PackageTable.set(101, c.io_mode);
        for (int n = 1; n <= 3; ++n) {
            make_tray(n, TRAY_PASS);
            put_in(n);
        }
        for (size_t i = 0; i < 4; ++i) m().core.tray_present[i] = c.before[i];
        m().MWzAdds.check_trays();
        std::array<int16_t, 4> seen{};
        for (size_t i = 0; i < 4; ++i) seen[i] = m().core.tray_present[i];
        EXPECT_EQ(seen, c.after);
    }
}

TEST_F(TrayWatchTest, AWatchEnteredAgainWhileItWarnsStopsAtTheFourthLevel) {
    // Tray 1 is taken out with unfinished chips; while its warning is shown, a timer of the
    // program calls the watch again and again. Each call finds tray 2 just taken out with
    // unfinished chips, so it warns too, and its (refused) warning processes the pump once more.
    put_in(1);
    put_in(2);
    arm();
    fill(1, all(NOT_TESTED));
    m().lot.chips_done = 1;

    int level = 1;                            // the first call, below, is level 1
    std::vector<std::pair<int, bool>> calls;  // level of each timer call, whether the watch acted
    MachineTimer again;
    again.interval = 1;
    again.handler = [&] {
        clock.advance(1);  // the next timer call is due at the next processing
        ++level;
        m().core.tray_present[2] = VB_TRUE;
        fill(2, all(NOT_TESTED));
        take_out(2);
        m().MWzAdds.check_trays();
        // The places are marked absent last, after the warning and all it led to.
        calls.emplace_back(level, statuses(2) == all(NOT_PRESENT));
        --level;
    };
    pump.add(again);
    pump.enable(again, true);

    take_out(1);
    op.expect("Tray 1", 1, 5);
    m().MWzAdds.check_trays();
    pump.remove(again);

    std::set<int> levels;
    for (const auto& [lv, acted] : calls) {
        levels.insert(lv);
        EXPECT_EQ(acted, lv < 4) << "level " << lv;
    }
    EXPECT_EQ(levels, (std::set<int>{2, 3, 4}));

    // The depth came all the way down: the next pass acts.
    put_in(1);
    m().MWzAdds.check_trays();
    EXPECT_EQ(m().core.tray_present[1], VB_TRUE);
}

TEST_F(TrayWatchTest, ATrayReleasedWhileItsWarningIsShownIsLeftAlone) {
    // The machine objects can be rebuilt while the warning keeps the pump going.
    put_in(1);
    arm();
    fill(1, all(NOT_TESTED));
    m().lot.chips_done = 1;
    MachineTimer release;
    release.interval = 1;
    release.handler = [&] { m().trays[1].reset(); };
    pump.add(release);
    pump.enable(release, true);
    take_out(1);
    op.expect(kWarning, 1, 3);
    m().MWzAdds.check_trays();
    pump.remove(release);
    EXPECT_FALSE(m().trays[1]);
    EXPECT_EQ(m().core.tray_present[1], VB_FALSE);
    EXPECT_TRUE(op.script.empty());
}
