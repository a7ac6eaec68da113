/*
 * Checks how the program's settings file winorvel.ini is read, defaulted, cut to size and written
 * back. A typical test writes the file with ini() or write_file(), takes a fresh machine with
 * restart(), loads the settings with read() and compares the fields reached through s(). That
 * order matters, because some values carry over from one read to the next on the same machine.
 * Other tests go past the loaded settings and ask ini::read(), profile::read() or read_ini_value()
 * for single keys. The last part covers the number forms and the rule for duplicate keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "core/SettingsFile.h"
#include "jobs/CStdJob.h"
#include "platform/PasswordHash.h"
#include "platform/ProfileFile.h"
#include "stations/CStandAlloneSystem.h"

namespace fs = std::filesystem;

namespace {

// Orvel_MODE is a single character. Turning it into a string lets it stand in the case table
// beside the text and number getters, where an empty mode shows up as one blank.
std::string mode_text(const Settings& s) { return std::string(1, s.Orvel_MODE); }

}  // namespace

TEST_F(SettingsTest, WithoutAFileEveryKeyTakesItsDefault) {
    // Without a file the program's start takes English, the default language.
    s().language_offset = 1000;
    // The absent file is reported to the operator, so the message is announced before the read
    // that raises it.
    op.expect((dir / "winorvel.ini").string() + " is missing", 1);
    read();
    const Settings& v = s();
    EXPECT_EQ(v.MarkerOnlyPassword, "");
    EXPECT_EQ(v.PassWord, "");
    EXPECT_EQ(v.ProgrammerManufactury, "Pexo");
    EXPECT_EQ(v.NetWorkDirectory, "M:");
    // Areas of programming sites start after 16, so site n lies in area n + 16. The default of one
    // site therefore makes 17 the last area.
    EXPECT_EQ(v.last_area, 17);
    EXPECT_EQ(v.VisionSystem, "NONE");
    // The tube arrays are indexed by the tube number itself, from 1 to 4, so the loop does not
    // start at 0.
    for (size_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(v.TubeFeederDisabled[n], VB_TRUE) << n;
        EXPECT_EQ(v.feeder_sorted[n], VB_FALSE) << n;
    }
    EXPECT_EQ(v.Orvel_MODE, 'A');
    // 99 is the code for "NONE" and also for a word the reader does not know, so an absent key and
    // a misspelt one end in the same state.
    EXPECT_EQ(v.marker_system_code, 99);
    EXPECT_EQ(v.LaserFilterSensor, 0);
    EXPECT_EQ(v.LabelSensor, "NONE");
    EXPECT_EQ(v.Pickup, -25);
    EXPECT_EQ(v.Drop, 90);
    EXPECT_EQ(v.NetIsNetware, VB_TRUE);
    EXPECT_EQ(v.tray_count, 3);
    EXPECT_EQ(v.language_offset, 1000);
    EXPECT_EQ(v.DoorCloseTimer, 200);
    EXPECT_EQ(v.MsgBoxTimer, 200);
    EXPECT_EQ(v.StatusTimer, 200);
    EXPECT_EQ(v.HandshakeTimer, 100);
    EXPECT_EQ(v.LabelTimer, 2500);
    EXPECT_EQ(v.system_aborted, VB_FALSE);
    for (vbool f : v.flash_sites) EXPECT_EQ(f, VB_FALSE);
    // The switches whose default is "FALSE".
    for (vbool Settings::*f :
         {&Settings::TapeOutputInstalled, &Settings::FlipOutputShutter, &Settings::SwitchMarkDoneBit,
          &Settings::TapeOutputPLCComm, &Settings::InkMarkerInstalled, &Settings::WaitForInkMarker,
          &Settings::TapeAdvanceInstalled, &Settings::PrecisorInstalled, &Settings::UseTrayClamps, &Settings::UseTray4,
          &Settings::service_mode, &Settings::DisableTray3, &Settings::FlipLaserCupVacuum,
          &Settings::IgnoreLaserCupVacuum})
        EXPECT_EQ(v.*f, VB_FALSE);
    // Nothing is written by a read.
    EXPECT_FALSE(fs::exists(dir / "winorvel.ini"));
}

// A switch value is trimmed, stripped of its quotes, cut to five characters and then compared with
// TRUE in any letter case. Anything else reads as false, without falling back to the key's
// default: NetIsNetware is true when its key is absent, yet false for "YES" or an empty value.
TEST_F(SettingsTest, EachSwitchIsTrueOnlyForTheWordTrue) {
    struct Switch {
        const char* key;
        vbool Settings::*field;
    };
    // Pairs the name of the key in the file with the field it fills. The two are not always spelt
    // alike: ServiceMode fills service_mode and SystemAborted fills system_aborted.
    const Switch switches[] = {
        {"TapeOutputInstalled", &Settings::TapeOutputInstalled},
        {"FlipOutputShutter", &Settings::FlipOutputShutter},
        {"SwitchMarkDoneBit", &Settings::SwitchMarkDoneBit},
        {"TapeOutputPLCComm", &Settings::TapeOutputPLCComm},
        {"InkMarkerInstalled", &Settings::InkMarkerInstalled},
        {"WaitForInkMarker", &Settings::WaitForInkMarker},
        {"TapeAdvanceInstalled", &Settings::TapeAdvanceInstalled},
        {"PrecisorInstalled", &Settings::PrecisorInstalled},
        {"NetIsNetware", &Settings::NetIsNetware},
        {"UseTrayClamps", &Settings::UseTrayClamps},
        {"UseTray4", &Settings::UseTray4},
        {"ServiceMode", &Settings::service_mode},
        {"DisableTray3", &Settings::DisableTray3},
        {"FlipLaserCupVacuum", &Settings::FlipLaserCupVacuum},
        {"IgnoreLaserCupVacuum", &Settings::IgnoreLaserCupVacuum},
        {"SystemAborted", &Settings::system_aborted},
    };
    // The limit of five characters, not four, is what "TRUEX" proves. With a limit of four it
    // would shrink to "TRUE" and switch the option on.
    const std::pair<const char*, vbool> words[] = {
        {"TRUE", VB_TRUE},   {"True", VB_TRUE},    {"true", VB_TRUE}, {"  TRUE  ", VB_TRUE}, {"\"TRUE\"", VB_TRUE},
        {"TRUEX", VB_FALSE}, {"TRUE12", VB_FALSE},  // cut to five characters: "TRUE1"
        {"YES", VB_FALSE},   {"1", VB_FALSE},      {"-1", VB_FALSE},  {"", VB_FALSE},        {"FALSE", VB_FALSE},
    };
    for (const auto& sw : switches) {
        for (const auto& [word, expected] : words) {
            ini(std::string(sw.key) + "=" + word + "\r\n");
            // A new machine for every word keeps the result of the previous word from passing for
            // the result of this one.
            restart();
            read();
            EXPECT_EQ(s().*sw.field, expected) << sw.key << "=" << word;
        }
    }
    // The tube switches are numbered keys.
    for (int n = 1; n <= 4; ++n) {
        // An absent TubeFeeder key counts as disabled, so naming one tube as not disabled must
        // change that tube and leave the other three at VB_TRUE.
        ini("TubeFeeder" + std::to_string(n) + "Disabled=false\r\n");
        restart();
        read();
        for (size_t k = 1; k <= 4; ++k) EXPECT_EQ(s().TubeFeederDisabled[k], k == size_t(n) ? VB_FALSE : VB_TRUE) << n;
    }
    // The numbered switches have the same five-character limit.
    for (int n = 1; n <= 4; ++n) {
        const std::string t = std::to_string(n);
        // "TRUEX" is not TRUE, so the tube counts as fitted. That is needed here, because a feeder
        // is reported as sorted only if its tube is not disabled.
        ini("TubeFeeder" + t + "Disabled=TRUEX\r\nFeeder" + t + "Sorted=True\r\n");
        restart();
        read();
        EXPECT_EQ(s().TubeFeederDisabled[size_t(n)], VB_FALSE) << n;
        EXPECT_EQ(s().feeder_sorted[size_t(n)], VB_TRUE) << n;
        // The tube is explicitly fitted this time, so a false result can come only from "TRUE12"
        // being cut to "TRUE1", not from the tube being disabled.
        ini("TubeFeeder" + t + "Disabled=FALSE\r\nFeeder" + t + "Sorted=TRUE12\r\n");
        restart();
        read();
        EXPECT_EQ(s().feeder_sorted[size_t(n)], VB_FALSE) << n;
    }
}

// Texts and numbers share one order of steps: blanks at the ends are removed, the rest is cut to
// the key's size less one, and only then is it converted. The order can be seen in
// LabelTimer=300000, which becomes "30000" and fits, instead of being refused as too large for 16
// bits.
TEST_F(SettingsTest, TextsAndNumbersAreReadWithinTheirSizeLimits) {
    struct Case {
        std::string line;
        std::function<std::string(const Settings&)> get;
        std::string expected;
    };
    // Makes a getter from a pointer to a member. The inner lambda captures f by value, because it
    // is stored in the table and called long after num() has returned.
    auto num = [](int16_t Settings::*f) { return [f](const Settings& v) { return std::to_string(v.*f); }; };
    auto str = [](std::string Settings::*f) { return [f](const Settings& v) { return v.*f; }; };
    // Numbers are read leniently: blanks inside are skipped (" 1 2 0" is 120), trailing text is
    // ignored ("99mm" is 99) and text without a number gives 0. Halves go to the even neighbour,
    // so 12.5 gives 12 but 13.5 gives 14. A minus sign uses up one of the characters, which is why
    // -123456 becomes -1234. TotalProgrammers has room for two characters: "100" is cut to "10",
    // and 10 + 16 gives area 26.
    const Case cases[] = {
        {"ProgrammerManufactury=ELNEC", str(&Settings::ProgrammerManufactury), "ELNEC"},
        {"ProgrammerManufactury=Pexo12345678", str(&Settings::ProgrammerManufactury), "Pexo12345"},
        {"NetWorkDirectory=  N:\\share  ", str(&Settings::NetWorkDirectory), "N:\\share"},
        {"NetWorkDirectory=" + std::string(120, 'd'), str(&Settings::NetWorkDirectory), std::string(79, 'd')},
        {"NetWorkDirectory=", str(&Settings::NetWorkDirectory), ""},
        {"VisionSystem=cognex", str(&Settings::VisionSystem), "cognex"},  // stored as read
        {"VisionSystem=" + std::string(30, 'v'), str(&Settings::VisionSystem), std::string(19, 'v')},
        {"Orvel_MODE=B", mode_text, "B"},
        {"Orvel_MODE=a", mode_text, "a"},
        {"Orvel_MODE=AB", mode_text, "A"},
        {"Orvel_MODE=", mode_text, " "},
        {"LabelSensor=low", str(&Settings::LabelSensor), "LOW"},
        {"LabelSensor=High", str(&Settings::LabelSensor), "HIGH"},
        {"LabelSensor=MEDIUM", str(&Settings::LabelSensor), "NONE"},
        {"LabelSensor=LOWER", str(&Settings::LabelSensor), "NONE"},
        {"LabelSensor=HIGHER", str(&Settings::LabelSensor), "NONE"},  // "HIGHE"
        {"LaserFilterSensor=12", num(&Settings::LaserFilterSensor), "12"},
        {"Pickup=-30", num(&Settings::Pickup), "-30"},
        {"Pickup=abc", num(&Settings::Pickup), "0"},
        {"Drop= 1 2 0", num(&Settings::Drop), "120"},
        {"Drop=12.5", num(&Settings::Drop), "12"},
        {"Drop=13.5", num(&Settings::Drop), "14"},
        {"Drop=99mm", num(&Settings::Drop), "99"},
        {"LangId=2000", num(&Settings::language_offset), "2000"},
        {"LangId=0", num(&Settings::language_offset), "0"},
        {"LangId=500", num(&Settings::language_offset), "500"},     // used unchanged
        {"LangId=20001", num(&Settings::language_offset), "2000"},  // four characters
        {"DoorCloseTimer=300", num(&Settings::DoorCloseTimer), "300"},
        {"DoorCloseTimer=0", num(&Settings::DoorCloseTimer), "0"},
        {"MsgBoxTimer=-5", num(&Settings::MsgBoxTimer), "-5"},
        {"StatusTimer=32767", num(&Settings::StatusTimer), "32767"},
        {"HandshakeTimer=1e3", num(&Settings::HandshakeTimer), "1000"},
        {"LabelTimer=300000", num(&Settings::LabelTimer), "30000"},  // five characters
        {"DoorCloseTimer=1234567", num(&Settings::DoorCloseTimer), "12345"},
        {"MsgBoxTimer=2000000", num(&Settings::MsgBoxTimer), "20000"},
        {"StatusTimer=3000000", num(&Settings::StatusTimer), "30000"},
        {"HandshakeTimer=1500000", num(&Settings::HandshakeTimer), "15000"},
        {"LaserFilterSensor=1234567", num(&Settings::LaserFilterSensor), "12345"},
        {"Pickup=-123456", num(&Settings::Pickup), "-1234"},
        {"Drop=2345678", num(&Settings::Drop), "23456"},
        {"TotalProgrammers=24", num(&Settings::last_area), "40"},
        {"TotalProgrammers=1", num(&Settings::last_area), "17"},
        {"TotalProgrammers= 3", num(&Settings::last_area), "19"},
        {"TotalProgrammers=100", num(&Settings::last_area), "26"},  // "10"
        {"TotalProgrammers=4.5", num(&Settings::last_area), "20"},  // "4." + 16
        {"MarkerOnlyPassword=\r\nPassWord=", str(&Settings::PassWord), ""},
    };
    // The whole file is replaced for each case, so keys not named in the line are back at their
    // defaults and cannot influence the field under test.
    for (const auto& c : cases) {
        ini(c.line + "\r\n");
        restart();
        read();
        EXPECT_EQ(c.get(s()), c.expected) << c.line;
    }
}

// The marker word is compared whole and without regard to case. Blanks at the ends do not count
// but blanks inside do, so "M&R " gives 0 while "M & R" gives 99. The start of a known word is not
// enough either: "LASER" does not pass for LASERMARK.
TEST_F(SettingsTest, MarkerSystemWordsGiveTheirCodes) {
    const std::pair<const char*, int32_t> cases[] = {
        {"M&R", 0},
        {"m&r+tape", 1},
        {"BRADY_APOLLO", 2},
        {"Etma", 3},
        {"LASERMARK", 4},
        {"SYNRAD", 5},
        {"ROFIN_SINAR", 6},
        {"synrad_digital", 7},
        {"PRO_AUTOMATION", 8},
        {"NONE", 99},
        {"", 99},
        {"M&R ", 0},
        {"LASER", 99},
        {"M & R", 99},
        {"PRO_AUTOMATION_EXTRA", 99},  // cut to 19 characters: "PRO_AUTOMATION_EXT"
    };
    for (const auto& [word, code] : cases) {
        ini(std::string("MarkerSystem=") + word + "\r\n");
        restart();
        read();
        EXPECT_EQ(s().marker_system_code, code) << word;
    }
}

// Two settings depend on more than their own key. A feeder is sorted only if its Sorted switch is
// true and its tube is not disabled. There are four trays only if UseTray4 is true and the mode is
// a capital A, otherwise three.
TEST_F(SettingsTest, SortedFeedersAndTrayCountAreDerived) {
    struct Case {
        std::string lines;
        // Five entries for four tubes, so that the index is the tube number. Entry 0 is a filler
        // and is not compared.
        std::array<vbool, 5> sorted;
        int16_t tray_count;
    };
    const vbool T = VB_TRUE, F = VB_FALSE;
    // The mode is taken as its first character with its case kept. "AB" therefore still allows the
    // fourth tray, while "a", "B" and an empty mode, which is stored as a blank, do not.
    const Case cases[] = {
        {"Feeder1Sorted=true\r\nTubeFeeder1Disabled=FALSE\r\n", {F, T, F, F, F}, 3},
        {"Feeder2Sorted=TRUE\r\n", {F, F, F, F, F}, 3},  // tube 2 is not fitted by default
        {"Feeder3Sorted=TRUE\r\nTubeFeeder3Disabled=TRUE\r\n", {F, F, F, F, F}, 3},
        {"Feeder4Sorted=TRUE\r\nTubeFeeder4Disabled=no\r\n", {F, F, F, F, T}, 3},
        {"UseTray4=TRUE\r\n", {F, F, F, F, F}, 4},
        {"UseTray4=TRUE\r\nOrvel_MODE=a\r\n", {F, F, F, F, F}, 3},
        {"UseTray4=TRUE\r\nOrvel_MODE=AB\r\n", {F, F, F, F, F}, 4},
        {"UseTray4=TRUE\r\nOrvel_MODE=B\r\n", {F, F, F, F, F}, 3},
        {"UseTray4=TRUE\r\nOrvel_MODE=\r\n", {F, F, F, F, F}, 3},
        {"UseTray4=FALSE\r\nOrvel_MODE=A\r\n", {F, F, F, F, F}, 3},
    };
    for (const auto& c : cases) {
        ini(c.lines);
        restart();
        read();
        for (size_t n = 1; n <= 4; ++n) EXPECT_EQ(s().feeder_sorted[n], c.sorted[n]) << c.lines << " tube " << n;
        EXPECT_EQ(s().tray_count, c.tray_count) << c.lines;
    }
    // The machine objects compare exactly: a lower-case word is not sorted there.
    ini("Feeder1Sorted=true\r\nTubeFeeder1Disabled=FALSE\r\n");
    // read_exact_true() looks in the file at the moment of the call, with no read() before it. It
    // also knows nothing of the tube: the next check finds Feeder1Sorted true although that file
    // does not say that tube 1 is fitted.
    EXPECT_EQ(ini::read_exact_true(m(), ini::FeederSorted[1]), VB_FALSE);
    ini("Feeder1Sorted=TRUE\r\n");
    EXPECT_EQ(ini::read_exact_true(m(), ini::FeederSorted[1]), VB_TRUE);
}

// Nok4Flash is a list of site numbers separated by commas, and blanks around a number are ignored.
// The result is kept twice, by site and by area, and both arrays must agree.
TEST_F(SettingsTest, FourSocketSitesComeFromAListAndOnlyAccumulate) {
    struct Case {
        const char* value;
        std::vector<size_t> sites;
    };
    // An entry that is zero, negative or not a number ends the list, so "0,3" and "abc,3" give no
    // site at all, not even site 3. Sites found before such an end stay: "2,," still marks site 2.
    const Case cases[] = {
        {"3,5", {3, 5}}, {"3, 5", {3, 5}}, {" 12 ", {12}}, {"1,2,3,4", {1, 2, 3, 4}},
        {"0,3", {}},     {"abc,3", {}},    {"-1,4", {}},   {"0", {}},
        {"", {}},        {"2,,", {2}},
    };
    op.default_button = 1;  // an empty entry is a configuration error; its message is checked elsewhere
    for (const auto& c : cases) {
        ini(std::string("Nok4Flash=") + c.value + "\r\n");
        restart();
        read();
        // Goes through all sites, not just the listed ones, so a site marked by mistake fails the
        // test as well.
        for (size_t site = 1; site <= areas::kProgrammers; ++site) {
            bool want = std::find(c.sites.begin(), c.sites.end(), site) != c.sites.end();
            EXPECT_EQ(s().flash_sites[site], vb(want)) << c.value << " site " << site;
            EXPECT_EQ(s().flash_sites_by_area[areas::site_area(site)], vb(want))
                << c.value << " area " << areas::site_area(site);
        }
    }
    // A later read adds sites and never clears one.
    ini("Nok4Flash=3\r\n");
    // The only restart of this part. The second read below runs on the same machine, which is what
    // makes the two lists add up to sites 3 and 5.
    restart();
    read();
    ini("Nok4Flash=5\r\n");
    read();
    EXPECT_EQ(s().flash_sites[3], VB_TRUE);
    EXPECT_EQ(s().flash_sites[5], VB_TRUE);
    // Sites 3 and 5 seen by area: 3 + 16 is 19 and 5 + 16 is 21.
    EXPECT_EQ(s().flash_sites_by_area[19], VB_TRUE);
    EXPECT_EQ(s().flash_sites_by_area[21], VB_TRUE);
}

TEST_F(SettingsTest, AFourSocketSiteAboveTwelveIsReadAsAOneSocketSite) {
    // The package has no socket pitches above site 12: the site is built with one socket, so
    // the settings must not call it four-socket for anyone else who reads them.
    ini("Nok4Flash=2,13,24\r\n");
    // One site inside the limit and two above it. The unsuitable entries do not end the list: 24
    // is still examined after 13, and site 2 keeps its four sockets.
    op.expect(
        "Site 13 is listed in Nok4Flash, but four-socket sites can only be sites 1 to 12. It is set up with one "
        "socket.",
        1);
    // There is one message per refused site, so the operator learns about 24 as well as 13.
    op.expect("Site 24 is listed in Nok4Flash", 1);
    read();
    EXPECT_EQ(s().flash_sites[2], VB_TRUE);
    EXPECT_EQ(s().flash_sites_by_area[18], VB_TRUE);
    // The refusal must reach both arrays. Looking at the site array alone would miss a flag left
    // behind in area 29 or 40.
    for (size_t site : {13u, 24u}) {
        EXPECT_EQ(s().flash_sites[site], VB_FALSE) << site;
        EXPECT_EQ(s().flash_sites_by_area[areas::site_area(site)], VB_FALSE) << site;
    }
}

// read() passes TapeOutputPLCComm on to the tape output unit if there is one. The setting itself
// is stored in either case, so reading before the unit is created is allowed.
TEST_F(SettingsTest, TheSerialLinkSwitchGoesToTheTapeOutputUnit) {
    ini("TapeOutputInstalled=TRUE\r\nTapeOutputPLCComm=TRUE\r\n");
    read();  // no unit yet: nothing to set, nothing breaks
    EXPECT_EQ(s().TapeOutputPLCComm, VB_TRUE);

    restart();
    // The unit belongs to the machine, so it has to be created after restart() and through the new
    // m().
    m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
    EXPECT_EQ(m().tape_output_unit->UnitUsed, VB_FALSE);  // created before the first read
    read();
    EXPECT_EQ(m().tape_output_unit->SerCommAvailable, VB_TRUE);
    // A unit takes UnitUsed from the settings when it is created. The first one came before any
    // read and saw the switch off; this one comes after TapeOutputInstalled=TRUE was loaded. Code
    // that creates the unit therefore has to run after the settings are read.
    m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
    EXPECT_EQ(m().tape_output_unit->UnitUsed, VB_TRUE);
    // This replaces the file, so TapeOutputInstalled is gone from it too. The existing unit is
    // told of the new link state all the same.
    ini("TapeOutputPLCComm=FALSE\r\n");
    read();
    EXPECT_EQ(m().tape_output_unit->SerCommAvailable, VB_FALSE);
}

TEST_F(SettingsTest, BinaryAndOverlongFilesNeverBreakTheReading) {
    std::string junk;
    // A fixed sequence, so that a failure can be repeated. 7919 is odd, so the byte value runs
    // through all 256 values in every 256 steps, and the junk is sure to hold NULs, line ends,
    // brackets and equals signs.
    for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 7919 + 13) % 256);
    // The entries at index 2 and 3 are used again by number after the loop, so new files belong at
    // the end. The run of '[' is 1 << 20 bytes, exactly 1 MiB. The NUL is built as a string of its
    // own, because inside a plain literal it would end the text early.
    const std::string files[] = {
        junk,
        "[Orvel]\r\n" + junk,
        "[Orvel]\r\nTotalProgrammers=" + std::string(1, '\0') + "4\r\nNetWorkDirectory=" + std::string(5000, '\xff') +
            "\r\n",
        "[Orvel]\r\nLabelTimer=" + std::string(70000, '9') + "\r\nHandshakeTimer=" + std::string(70000, ' ') + "50\r\n",
        std::string(1 << 20, '['),
        "[Orvel",
        "=\r\n==\r\n[]\r\n[Orvel]]\r\nPickup\r\n",
    };
    op.default_button = 1;  // whatever message the junk earns
    for (const auto& f : files) {
        write_file(dir / "winorvel.ini", f);
        restart();
        read();
        // Whatever the file holds, the number of sites must stay between 1 and 24, which puts the
        // last area between 17 and 40. Code that indexes by area can rely on that range.
        EXPECT_GE(s().last_area, 17);
        EXPECT_LE(s().last_area, 40);
        EXPECT_TRUE(s().tray_count == 3 || s().tray_count == 4);
    }
    // A NUL ends the value: no number, so one site.
    write_file(dir / "winorvel.ini", files[2]);
    restart();
    read();
    EXPECT_EQ(s().last_area, 40);
    // The value is cut to 79 bytes and its bytes are otherwise unchanged, also those above the
    // ASCII range.
    EXPECT_EQ(s().NetWorkDirectory, std::string(79, '\xff'));
    // "99999" of the overlong number does not fit: its default; the blanks before 50 are cut.
    write_file(dir / "winorvel.ini", files[3]);
    restart();
    read();
    // A number too large for 16 bits (above 32767) gives the key's default. This differs from text
    // without any number, which gives 0.
    EXPECT_EQ(s().LabelTimer, 2500);
    // The 70000 blanks go before the value is cut to size. In the other order only blanks would
    // remain and the 50 would be lost.
    EXPECT_EQ(s().HandshakeTimer, 50);
}

TEST_F(SettingsTest, AReadOnlyFileIsReadAndNeverWritten) {
    // Reading a password in the clear makes the reader write its hash back. On a file that cannot
    // be written this fails with a diagnostic, and the rest of the settings must still be loaded.
    claim_diag("could not replace the password PassWord by its hash");
    ini("TotalProgrammers=6\r\nPassWord=secret\r\n");
    const std::string before = read_file(dir / "winorvel.ini");
    fs::permissions(dir / "winorvel.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    read();
    EXPECT_EQ(s().last_area, 22);
    EXPECT_TRUE(ini::password_accepted(s().PassWord, "secret"));  // the hash lives in memory
    EXPECT_EQ(read_file(dir / "winorvel.ini"), before);
    // A refused write is reported through the return value, so callers have to look at it to know
    // whether the setting was kept.
    EXPECT_FALSE(ini::write_setting(m(), "SystemAborted", "TRUE"));
    EXPECT_EQ(read_file(dir / "winorvel.ini"), before);
}

// A settings file at its reader's bound (1 MiB): a write that would take it past the bound is
// not made and is told by name with why, one within it is made. Before, the password's hash and
// SystemAborted were written past the bound, and the next start refused the whole file.
TEST_F(SettingsTest, NoWriteTakesTheFilePastWhatItsReaderTakes) {
    claim_diag("could not replace the password PassWord by its hash");
    claim_diag("Settings file not written, it does not hold [Orvel] ");
    std::string bytes = "[Orvel]\r\nTotalProgrammers=6\r\nPassWord=secret\r\nSystemAborted=FALSE\r\n";
    // Fills the file up to the limit exactly with one comment line. The 3 taken off stands for the
    // semicolon and the final CR LF, so the length of the earlier lines plus the filler comes to
    // kFileLimit.
    bytes += ";" + std::string(profile::kFileLimit - bytes.size() - 3, 'c') + "\r\n";
    write_file(dir / "winorvel.ini", bytes);
    read();
    EXPECT_EQ(s().last_area, 22);
    EXPECT_TRUE(ini::password_accepted(s().PassWord, "secret"));
    // Compared as a plain condition, so that a failure does not print two texts of 1 MiB.
    EXPECT_TRUE(read_file(dir / "winorvel.ini") == bytes);
    const std::string why =
        ": " + (dir / "winorvel.ini").string() + ": it would grow too large (over 1 MiB) for its reader";
    // An ASSERT, because the next line indexes the list. The read leaves two diagnostics: the
    // refused write comes first, then the password that could not be replaced.
    ASSERT_EQ(diags.size(), 2u);
    // The text quotes the value that was to be written, which is the hash and not the password
    // typed into the file.
    EXPECT_EQ(diags[0], "Settings file not written, it does not hold [Orvel] PassWord=" + s().PassWord + why);

    // AutoAnr is not in the file yet, so writing it would add a line and pass the limit.
    EXPECT_FALSE(ini::write_setting(m(), "AutoAnr", "1"));
    EXPECT_EQ(diags.back(), "Settings file not written, it does not hold [Orvel] AutoAnr=1" + why);
    // TRUE is one character shorter than FALSE, so this write fits and leaves the file one byte
    // below the limit. It succeeds without adding a diagnostic, so the count stays at the three
    // left by the two refused writes.
    EXPECT_TRUE(ini::write_setting(m(), "SystemAborted", "TRUE"));
    EXPECT_EQ(diags.size(), 3u);
    EXPECT_EQ(read_file(dir / "winorvel.ini").size(), profile::kFileLimit - 1);
    restart();
    read();
    EXPECT_EQ(s().last_area, 22);
    EXPECT_EQ(s().system_aborted, VB_TRUE);
}

TEST_F(SettingsTest, AMissingProgramDirectoryGivesTheDefaults) {
    const fs::path gone = dir / "no-such-dir";
    // A machine of its own is needed, because the program directory is given when the machine is
    // built and the fixture's machine has one that exists.
    Machine lost({clock, pump, op, gone});
    lost.diag = [](const std::string&) {};
    op.default_button = 1;  // the event log's own messages about its missing directory
    lost.program_start.read_ini_settings();
    EXPECT_EQ(lost.settings.last_area, 17);
    EXPECT_EQ(lost.settings.language_offset, 1000);
    EXPECT_EQ(lost.settings.NetWorkDirectory, "M:");
    // Writing must fail here without creating the directory on the way, which the next check
    // confirms.
    EXPECT_FALSE(ini::write_setting(lost, "SystemAborted", "TRUE"));
    EXPECT_FALSE(fs::exists(gone));
}

TEST_F(SettingsTest, PasswordsFoundInTheClearAreReplacedByTheirHash) {
    const std::string lines = "MarkerOnlyPassword=  Mark1  \r\nPassWord=Service\r\nTotalProgrammers=2\r\n; keep me\r\n";
    ini(lines);
    read();
    // Copies, because they are compared again after restart() has replaced the machine and its
    // settings.
    const std::string service = s().PassWord, marker = s().MarkerOnlyPassword;
    EXPECT_TRUE(password_hash::is_hash(service));
    EXPECT_TRUE(password_hash::is_hash(marker));
    // The file holds the hashes in the same keys and every other line as it was.
    EXPECT_EQ(read_file(dir / "winorvel.ini"), "[Orvel]\r\nMarkerOnlyPassword=" + marker + "\r\nPassWord=" + service +
                                                   "\r\nTotalProgrammers=2\r\n; keep me\r\n");
    // The entry counts trimmed and without regard to case.
    const std::pair<const char*, bool> entries[] = {
        {"SERVICE", true}, {"service", true}, {"  Service ", true}, {"Servic", false}, {"Service2", false}, {"", false},
    };
    // ok follows the whole entry after trimming and case folding. One letter too few or too many
    // is refused, and so is an empty entry as long as a password is set.
    for (const auto& [entry, ok] : entries) EXPECT_EQ(ini::password_accepted(service, entry), ok) << entry;
    EXPECT_TRUE(ini::password_accepted(marker, "mark1"));
    EXPECT_FALSE(ini::password_accepted(marker, "Service"));

    // A stored hash is taken as it is.
    const std::string after = read_file(dir / "winorvel.ini");
    // The second start must recognise the hash as one. Hashing it again would change the file, and
    // the password would no longer be accepted.
    restart();
    read();
    EXPECT_EQ(s().PassWord, service);
    EXPECT_EQ(read_file(dir / "winorvel.ini"), after);
}

TEST_F(SettingsTest, OnlyTheFirstNineteenCharactersOfAPasswordCountAndEmptyMeansNone) {
    ini("PassWord=abcdefghijklmnopqrstuvwxyz\r\nMarkerOnlyPassword=\r\n");
    read();
    // The 26 letters are cut to 19, a to s, before they are hashed. Any letter case matches.
    EXPECT_TRUE(ini::password_accepted(s().PassWord, "ABCDEFGHIJKLMNOPQRS"));
    // The entry is not cut as the stored password is. Typing all 26 letters, as they once stood in
    // the file, is therefore refused.
    EXPECT_FALSE(ini::password_accepted(s().PassWord, "abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(s().MarkerOnlyPassword, "");
    // An empty stored password accepts any entry, so callers must not take acceptance as a sign
    // that a password is set.
    EXPECT_TRUE(ini::password_accepted(s().MarkerOnlyPassword, "anything"));
    // The default "?" would come back if the key were gone. An empty result shows that the key is
    // still there and that no hash was written for an empty password.
    EXPECT_EQ(profile::read(dir / "winorvel.ini", "Orvel", "MarkerOnlyPassword", "?", 80), "");
    ini("MarkerOnlyPassword=abcdefghijklmnopqrstuvwxyz\r\n");
    restart();
    read();
    EXPECT_TRUE(ini::password_accepted(s().MarkerOnlyPassword, "abcdefghijklmnopqrs"));
    EXPECT_FALSE(ini::password_accepted(s().MarkerOnlyPassword, "abcdefghijklmnopqrst"));
}

// A default built on a directory (the program directory, the network directory) names a file
// there whole, however long the directory's path: before, it was cut to the key's size as a
// value of the file is, and named no file.
TEST_F(SettingsTest, ADefaultBuiltOnADirectoryIsWholeHoweverLongTheDirectorysPath) {
    // The directory name alone has 90 characters, more than the 79 a path key keeps, so any cut of
    // the default would show.
    const std::filesystem::path deep = dir / std::string(90, 'd');
    std::filesystem::create_directories(deep);
    install_log(deep);
    // Three characters plus 76 make 79, the longest value NetWorkDirectory can hold. It is loaded
    // uncut, and the default built on it then has 84 characters with "\STAT".
    const std::string network = "N:\\" + std::string(76, 'n');
    write_file(deep / "winorvel.ini", "[Orvel]\r\nTotalProgrammers=1\r\nNetWorkDirectory=" + network + "\r\n");
    Machine machine({clock, pump, op, deep});
    machine.diag = [](const std::string&) {};
    machine.program_start.read_ini_settings();
    EXPECT_EQ(ini::read(machine, ini::LabelBatch), deep.string() + "\\Kopi_Lbl.BAT");
    EXPECT_EQ(ini::read(machine, ini::STATDIR), network + "\\STAT");
    // A value of the file is cut to the key's size as ever.
    write_file(deep / "winorvel.ini", "[Orvel]\r\nTotalProgrammers=1\r\nLabelBatch=" + deep.string() + "\\x.BAT\r\n");
    // The same key read with a value in the file: here the limit applies, and the cut falls inside
    // the directory's path.
    EXPECT_EQ(ini::read(machine, ini::LabelBatch), (deep.string() + "\\x.BAT").substr(0, 79));
}

// These keys are not fields of the settings. ini::read() fetches them by an ini::Key, which
// carries the section, the name, the size and the default.
TEST_F(SettingsTest, KeysReadByTheirUsersHaveTheirDefaultsAndLimits) {
    ini("NetWorkDirectory= N:\\net \r\n");
    // Needed before the defaults are asked for: several are built on the network directory, which
    // must already be loaded and trimmed to "N:\net".
    read();
    struct Case {
        const ini::Key& key;
        std::string expected;
    };
    // The default directories hang on different roots. The job and report paths follow
    // NetWorkDirectory, Labels stays at M:\Labels whatever the network directory is, and
    // LabelBatch lies in the program directory.
    const Case defaults[] = {
        {ini::DesktopMode, "FALSE"},
        {ini::FeederSorted[4], "FALSE"},
        {ini::UseTray4, "FALSE"},
        {ini::DisableTray3, "FALSE"},
        {ini::AKTJOBFILE, "N:\\net\\AktJob.txt"},
        {ini::STATDIR, "N:\\net\\STAT"},
        {ini::REPORT_PATH, "N:\\net\\REPORT"},
        {ini::BATCHDEST, "N:\\net\\PROG"},
        {ini::PGMRBATCH, "N:\\net\\JOB"},
        {ini::PGMRSERNR, "N:\\net\\JOB\\SERIE.JOB"},
        {ini::AutoAnr, ""},
        {ini::LdLblOnly, "FALSE"},
        {ini::AutoLdJob, "FALSE"},
        {ini::Labels, "M:\\Labels"},
        {ini::LabelBatch, m().paths.program_dir().string() + "\\Kopi_Lbl.BAT"},
        {ini::LabelFile, ""},
        {ini::XYMovementOverhead, "30"},
        {ini::ZMovementOverhead, "30"},
        {ini::RMovementOverhead, "30"},
        {ini::SocketOpenerUpTime, "162"},
        {ini::SocketOpenerDownTime, "217"},
        {ini::VacuumDetectedTime, "73"},
        {ini::VacuumNotDetectedTime, "16"},
        {ini::VisionAcquireTime, "200"},
        {ini::MarkingLabelingTime, "1400"},
        {ini::LabelingInProgressWatchdog, "100"},
        {ini::LabelingCompleteWatchdog, "10000"},
    };
    for (const auto& c : defaults) EXPECT_EQ(ini::read(m(), c.key), c.expected) << c.key.name;

    const ini::JobPaths job = ini::read_job_paths(m());
    EXPECT_EQ(job.STATDIR, "N:\\net\\STAT");
    EXPECT_EQ(job.BATCHDEST, "N:\\net\\PROG");

    // Values from the file, in their own sections, cut to their limits.
    write_file(dir / "winorvel.ini",
               "[Orvel]\r\nTotalProgrammers=1\r\nProgrammerManufactury=Other\r\nDesktop Mode=true\r\nAutoAnr=" +
                   std::string(200, '7') + "\r\nSTATDIR=" + std::string(90, 's') +
                   "\r\n[SIMULATION]\r\nz movement overhead (msec)=45\r\nVision Acquire Time (msec)=1234567\r\n"
                   "[PRO AUTOMATION]\r\nLabeling Complete Watchdog Timeout (msec)=5000\r\n");
    read();
    // "true" in small letters separates the two readers of a switch: read_switch() ignores case,
    // read_exact_true() does not. Exchanging one for the other changes what existing files mean.
    EXPECT_EQ(ini::read_switch(m(), ini::DesktopMode), VB_TRUE);
    EXPECT_EQ(ini::read_exact_true(m(), ini::DesktopMode), VB_FALSE);
    EXPECT_EQ(ini::read(m(), ini::AutoAnr), std::string(127, '7'));
    EXPECT_EQ(ini::read(m(), ini::STATDIR), std::string(79, 's'));
    // The file spells this key with a small z, and it is found in [SIMULATION] all the same.
    EXPECT_EQ(ini::read_number(m(), ini::ZMovementOverhead), 45);
    EXPECT_EQ(ini::read_number(m(), ini::VisionAcquireTime), 12345);
    EXPECT_EQ(ini::read_number(m(), ini::LabelingCompleteWatchdog), 5000);
    // Another make than "Pexo" has no job paths.
    const ini::JobPaths none = ini::read_job_paths(m());
    // The file does hold a STATDIR, and ini::read() returned it above. read_job_paths() still
    // leaves it empty, because ProgrammerManufactury is "Other".
    EXPECT_EQ(none.STATDIR, "");
    EXPECT_EQ(none.AKTJOBFILE, "");
    EXPECT_EQ(none.PGMRSERNR, "");

    // Each key's own length limit: an overlong value keeps limit - 1 characters.
    const std::pair<const ini::Key&, size_t> limits[] = {
        {ini::DesktopMode, 20},
        {ini::FeederSorted[1], 6},
        {ini::FeederSorted[2], 6},
        {ini::FeederSorted[3], 6},
        {ini::FeederSorted[4], 6},
        {ini::UseTray4, 6},
        {ini::DisableTray3, 6},
        {ini::AKTJOBFILE, 80},
        {ini::STATDIR, 80},
        {ini::REPORT_PATH, 80},
        {ini::BATCHDEST, 80},
        {ini::PGMRBATCH, 80},
        {ini::PGMRSERNR, 80},
        {ini::AutoAnr, 128},
        {ini::LdLblOnly, 6},
        {ini::AutoLdJob, 6},
        {ini::Labels, 80},
        {ini::LabelBatch, 80},
        {ini::LabelFile, 80},
        {ini::XYMovementOverhead, 6},
        {ini::ZMovementOverhead, 6},
        {ini::RMovementOverhead, 6},
        {ini::SocketOpenerUpTime, 6},
        {ini::SocketOpenerDownTime, 6},
        {ini::VacuumDetectedTime, 6},
        {ini::VacuumNotDetectedTime, 6},
        {ini::VisionAcquireTime, 6},
        {ini::MarkingLabelingTime, 6},
        {ini::LabelingInProgressWatchdog, 6},
        {ini::LabelingCompleteWatchdog, 6},
    };
    std::string file;
    // Writes each section once with its keys gathered under it, since a key is looked up in its
    // own section. The 300 nines exceed every limit in the table, so a limit of 6 must leave
    // "99999" and one of 128 must leave 127 nines.
    for (std::string_view section : {ini::kOrvel, ini::kSimulation, ini::kProAutomation}) {
        file += "[" + std::string(section) + "]\r\n";
        for (const auto& [key, limit] : limits)
            if (key.section == section) file += std::string(key.name) + "=" + std::string(300, '9') + "\r\n";
    }
    write_file(dir / "winorvel.ini", file);
    for (const auto& [key, limit] : limits) EXPECT_EQ(ini::read(m(), key), std::string(limit - 1, '9')) << key.name;
}

TEST_F(SettingsTest, ReadIniValueReadsAnyProfileFileThroughTheDriveMap) {
    // Maps drive M: to the directory "share" beside the settings file. The restart below is made
    // after this, so that the new machine starts with this map.
    write_file(dir / "winorvel.ini", "[Drives]\r\nM=share\r\n");
    write_file(dir / "share" / "Job" / "job1.ini", "[Job]\r\nPackage=PLCC44\r\nText=" + std::string(300, 't') + "\r\n");
    restart();
    auto& w = m().MWzAdds;
    // The path is given in capitals, while the directory and file on disk are "Job" and
    // "job1.ini". Path, section and key are all found regardless of case.
    EXPECT_EQ(w.read_ini_value("job", "package", "", 80, "M:\\JOB\\JOB1.INI"), "PLCC44");
    // The size counts one more than the characters returned, so 5 gives the four letters "PLCC".
    EXPECT_EQ(w.read_ini_value("Job", "Package", "", 5, "M:\\JOB\\JOB1.INI"), "PLCC");
    EXPECT_EQ(w.read_ini_value("Job", "Text", "", 200, "M:\\JOB\\JOB1.INI"), std::string(199, 't'));
    // However large the size asked for, no more than 255 characters come back.
    EXPECT_EQ(w.read_ini_value("Job", "Text", "", 1000, "M:\\JOB\\JOB1.INI"), std::string(255, 't'));
    EXPECT_EQ(w.read_ini_value("Job", "Text", "", 0, "M:\\JOB\\JOB1.INI"), "");
    // A size of zero or less gives an empty text. The default is not used, because the key does
    // exist.
    EXPECT_EQ(w.read_ini_value("Job", "Text", "dflt", -5, "M:\\JOB\\JOB1.INI"), "");
    EXPECT_EQ(w.read_ini_value("Job", "Missing", "dflt", 80, "M:\\JOB\\JOB1.INI"), "dflt");
    // A file that does not exist is treated like a missing key and gives the default.
    EXPECT_EQ(w.read_ini_value("Job", "Package", "dflt", 80, "M:\\JOB\\NONE.INI"), "dflt");
    EXPECT_EQ(w.read_setting("NetWorkDirectory", "M:", 80), "M:");
}

TEST_F(SettingsTest, WritingASettingKeepsEveryOtherByte) {
    use_demo();
    const std::string before = read_file(dir / "winorvel.ini");
    ASSERT_TRUE(ini::write_setting(m(), "SystemAborted", "TRUE"));
    ASSERT_TRUE(ini::write_setting(m(), "LabelTimer", "3100"));
    std::string expected = before;
    // Changes the first occurrence in the expected text. The ASSERT inside leaves just the lambda,
    // not the test, but it keeps expected.replace() from being called with npos, which would
    // throw.
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("SystemAborted=FALSE", "SystemAborted=TRUE");
    replace("LabelTimer=2500", "LabelTimer=3100");
    // Comparing the whole text proves that comments, blank lines, order and line ends survive both
    // writes, not merely that the two values arrived.
    EXPECT_EQ(read_file(dir / "winorvel.ini"), expected);
    read();
    EXPECT_EQ(s().system_aborted, VB_TRUE);
    EXPECT_EQ(s().LabelTimer, 3100);
}

TEST_F(SettingsTest, TheDemoProgramDirectoryHasEveryKeyAndReadsWithoutAPrompt) {
    use_demo();
    const fs::path f = dir / "winorvel.ini";
    const char* orvel_keys[] = {
        "MarkerOnlyPassword",
        "PassWord",
        "ProgrammerManufactury",
        "NetWorkDirectory",
        "TotalProgrammers",
        "VisionSystem",
        "TubeFeeder1Disabled",
        "TubeFeeder2Disabled",
        "TubeFeeder3Disabled",
        "TubeFeeder4Disabled",
        "Feeder1Sorted",
        "Feeder2Sorted",
        "Feeder3Sorted",
        "Feeder4Sorted",
        "Orvel_MODE",
        "TapeOutputInstalled",
        "FlipOutputShutter",
        "SwitchMarkDoneBit",
        "TapeOutputPLCComm",
        "MarkerSystem",
        "LaserFilterSensor",
        "LabelSensor",
        "Pickup",
        "Drop",
        "InkMarkerInstalled",
        "WaitForInkMarker",
        "TapeAdvanceInstalled",
        "PrecisorInstalled",
        "NetIsNetware",
        "UseTrayClamps",
        "UseTray4",
        "LangId",
        "ServiceMode",
        "DoorCloseTimer",
        "MsgBoxTimer",
        "StatusTimer",
        "HandshakeTimer",
        "LabelTimer",
        "DisableTray3",
        "FlipLaserCupVacuum",
        "IgnoreLaserCupVacuum",
        "SystemAborted",
        "Nok4Flash",
        "Desktop Mode",
        "AKTJOBFILE",
        "STATDIR",
        "REPORT_PATH",
        "BATCHDEST",
        "PGMRBATCH",
        "PGMRSERNR",
        "AutoAnr",
        "LdLblOnly",
        "AutoLdJob",
        "Labels",
        "LabelBatch",
        "LabelFile",
    };
    // "\x01" serves as a default that a real value is not expected to hold. It comes back only for
    // a missing key, so a key that is present but empty still passes.
    for (const char* key : orvel_keys) EXPECT_NE(profile::read(f, "Orvel", key, "\x01", 256), "\x01") << key;
    for (const ini::Key* k :
         {&ini::XYMovementOverhead, &ini::ZMovementOverhead, &ini::RMovementOverhead, &ini::SocketOpenerUpTime,
          &ini::SocketOpenerDownTime, &ini::VacuumDetectedTime, &ini::VacuumNotDetectedTime, &ini::VisionAcquireTime,
          &ini::MarkingLabelingTime, &ini::LabelingInProgressWatchdog, &ini::LabelingCompleteWatchdog})
        EXPECT_NE(profile::read(f, k->section, k->name, "\x01", 256), "\x01") << k->name;

    const std::string before = read_file(f);
    m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
    // The job object is used right below, so the read has to be the variant that creates it as
    // well.
    read_and_create_job();
    EXPECT_EQ(m().CStdJob->ReadActJobFile(), "DEMO4711");
    m().configuration_check.check_configuration();
    // Holds only if the demo file has no password in the clear, since the read would have replaced
    // it by a hash.
    EXPECT_EQ(read_file(f), before);
    EXPECT_EQ(ini::read_switch(m(), ini::DesktopMode), VB_TRUE);
    EXPECT_TRUE(op.shown.empty());
    // The directory tests leave nothing behind.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("rwtest", 0), std::string::npos) << e.path();
}

// One reader for the numbers of every profile file; each form keeps the rule its readers had.
TEST(NumberReadTest, EachFormReadsTheTextByItsOwnRule) {
    using F = ini::NumberForm;
    const std::optional<double> none;
    // Each text is read by three rules. Leading skips blanks inside the number, takes D as an
    // exponent like E, and gives 0 where there is no number. Whole stops at the first character
    // that is not a digit and has no value outside the signed 32-bit range, so 2147483648 gives
    // none. Decimal also takes hexadecimal, so "0x1F" is 31, and has no value when the number
    // overflows, where Leading gives infinity.
    struct Case {
        const char* text;
        std::optional<double> leading, whole, decimal;
    } cases[] = {
        {"", 0, none, none},
        {"12", 12, 12, 12},
        {" 12", 12, 12, 12},
        {"1 2", 12, 1, 1},
        {"12abc", 12, 12, 12},
        {"abc", 0, none, none},
        {"-3", -3, -3, -3},
        {"+7", 7, 7, 7},
        {"1e3", 1000, 1, 1000},
        {"1D3", 1000, 1, 1},
        {"12.5", 12.5, 12, 12.5},
        {"0x1F", 0, 0, 31},
        {"2147483647", 2147483647, 2147483647, 2147483647},
        {"2147483648", 2147483648.0, none, 2147483648.0},
        {"-2147483649", -2147483649.0, none, -2147483649.0},
        {"1e400", INFINITY, 1, none},
        {"-", 0, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        EXPECT_EQ(ini::number_in(c.text, F::Leading).value, c.leading);
        EXPECT_EQ(ini::number_in(c.text, F::Whole).value, c.whole);
        EXPECT_EQ(ini::number_in(c.text, F::Decimal).value, c.decimal);
        // The text is handed back unchanged even if no number was found in it, so a caller can
        // still show what was read.
        EXPECT_EQ(ini::number_in(c.text, F::Decimal).text, c.text);
    }
}

TEST_F(SettingsTest, ANumberIsReadFromItsKeyWithinItsSizeOrItsDefault) {
    ini("[SIMULATION]\r\nMarking/Labeling Time (msec)=123456\r\n");
    // The cut comes before the conversion here too: "123456" becomes "12345" in both the text and
    // the value.
    const ini::NumberRead cut = ini::read_number_as(m(), ini::MarkingLabelingTime, ini::NumberForm::Decimal);
    EXPECT_EQ(cut.text, "12345");
    EXPECT_EQ(cut.value, 12345);
    // The caller passes in the file's text, so several numbers can be taken from one reading of
    // the file.
    const std::string file = ini::file_text(m());
    const ini::NumberRead missing =
        ini::read_number_as(m(), "SIMULATION", "No Such Key", "77x", 6, file, ini::NumberForm::Whole);
    // A default goes through the same conversion as a value of the file. "77x" is kept as the
    // text, and Whole takes 77 from it.
    EXPECT_EQ(missing.text, "77x");
    EXPECT_EQ(missing.value, 77);
}

// A large file read by the settings reader: the first of keys that differ only in letter case
// wins wherever it stands, in [Orvel] and in the drive map alike, and a comment is no key.
TEST_F(SettingsTest, TheFirstOfKeysEqualButForCaseWinsInALargeFile) {
    std::string file = "[Orvel]\r\n;TotalProgrammers=7\r\nTotalProgrammers=4\r\nVisionSystem=COGNEX\r\n";
    constexpr int kFiller = 3000;
    for (int i = 0; i < kFiller; ++i) {
        file += "Filler" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
        // Puts the second spellings in the middle of the filler, far from the first ones. Drop
        // appears here for the first time, so this 45 must win over the DROP=12 near the end.
        if (i == kFiller / 2) file += "totalprogrammers=9\r\n  visionsystem = NONE\r\nDrop=45\r\n";
    }
    // Blanks before the key and around the equals sign do not make it a different key, so "
    // TOTALPROGRAMMERS " is one more duplicate of TotalProgrammers.
    file += " TOTALPROGRAMMERS = 2\r\nDROP=12\r\npickup=-30\r\nFILLER0=again\r\n";
    file += "[Drives]\r\nM=share\r\nm=elsewhere\r\n";
    write_file(dir / "winorvel.ini", file);
    restart();
    read();
    // Duplicate keys are passed over silently; the operator gets no message about them.
    EXPECT_TRUE(op.shown.empty());
    EXPECT_EQ(s().last_area, 20) << "four sites, the first TotalProgrammers";
    EXPECT_EQ(s().VisionSystem, "COGNEX");
    EXPECT_EQ(s().Drop, 45);
    EXPECT_EQ(s().Pickup, -30) << "a key is found whatever its case";
    EXPECT_EQ(m().paths.drive_root('M'), dir.path() / "share");

    // Each key once, the first of its kind, in the file's order.
    const auto section = profile::section_of(file, "ORVEL");
    ASSERT_TRUE(section);
    // The four keys besides the filler are TotalProgrammers, VisionSystem, Drop and pickup. The
    // comment line and the five repeated keys add nothing.
    ASSERT_EQ(section->size(), static_cast<size_t>(kFiller + 4));
    EXPECT_EQ(section->front(), (std::pair<std::string, std::string>{"TotalProgrammers", "4"}));
    EXPECT_EQ((*section)[2], (std::pair<std::string, std::string>{"Filler0", "0"}));
    // Two keys come before Filler0, so Filler1500 has index 1502, and Drop, written right after
    // it, has 1503.
    EXPECT_EQ((*section)[kFiller / 2 + 3], (std::pair<std::string, std::string>{"Drop", "45"}));
    // The key keeps the spelling it has in the file, here in small letters, although lookups
    // ignore case.
    EXPECT_EQ(section->back(), (std::pair<std::string, std::string>{"pickup", "-30"}));
}
