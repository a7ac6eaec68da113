/*
 * Runs the gantry calibration window: the operator selects a deck place, moves the gantry over it
 * by hand or lets the height probe or the camera find it, and saves the position. select_label
 * loads the five records of a place into the edit values, move_to_edit_position drives the gantry
 * to them, and save_position writes them back in thousandths of an inch and updates the deck
 * object. Click handlers ask refused() before they start anything, while the inner methods leave
 * that out so that a running function can use them. run_function keeps a stack of what runs, and
 * AutoFuncRunning is the flag the exit button clears.
 */
#include "setup/GantryTeach.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/DeckPen.h"
#include "areas/CTubes.h"
#include "devices/Deck.h"
#include "areas/ProgrammerSite.h"
#include "machine/Machine.h"
#include "core/NumberText.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "motion_io/IoPointMap.h"
#include "platform/LegacyValues.h"
#include "setup/TeachSteps.h"
#include "stations/CLaserLoader.h"

using teach::contains;

namespace {

constexpr int kEnter = 13;
constexpr Rgb kBlack{0, 0, 0};

double num(const std::string& s) { return leading_number(s); }

// When to_int32 gives no value, the sign picks the end of the range, so an oversized number is
// held at the limit instead of being dropped.
int32_t whole(double v) { return to_int32(v).value_or(v < 0 ? INT32_MIN : INT32_MAX); }

// What a position in inches may be: its thousandths fill a record.
constexpr const char* kLowestPosition = "-2147483.648";
constexpr const char* kHighestPosition = "2147483.647";

}  // namespace

// The index in this table is the label number used by Label1, the label constants and
// teach_label_index, so the order of the rows must not change. P13 to P24 have to stay together at
// 24 to 35, because site_label computes them. The x and y are in twips and serve as the label's
// place when nothing is drawn for it. Captions are not unique, "Mrk" stands at 14 and at 16, so
// places are told apart by name.
const std::array<GantryTeach::Place, 38> GantryTeach::kPlaces{{
    {"Tr1", "TRAY_1", 1, 0, 585},
    {"St1", "TUBE_1", 13, 345, 3075},
    {"Prec", "PRECISOR", 7, 1800, 120},
    {"P1", "PROGRAMMER_1", 17, 1016, 600},
    {"P2", "PROGRAMMER_2", 18, 1016, 1080},
    {"P3", "PROGRAMMER_3", 19, 1016, 1560},
    {"Tr3", "TRAY_3", 3, 0, 1545},
    {"St2", "TUBE_2", 14, 960, 3075},
    {"P4", "PROGRAMMER_4", 20, 1016, 2040},
    {"Tr2", "TRAY_2", 2, 0, 1065},
    {"P5", "PROGRAMMER_5", 21, 1598, 600},
    {"P6", "PROGRAMMER_6", 22, 1598, 1080},
    {"P7", "PROGRAMMER_7", 23, 1598, 1560},
    {"P8", "PROGRAMMER_8", 24, 1598, 2040},
    {"Mrk", "MARKER_1", 9, 4200, 120},
    {"Tape", "TAPE_1", 11, 4170, 3075},
    {"Mrk", "MARKER_2", 12, 4320, 120},
    {"Vis", "VISION", 8, 1680, 120},
    {"St3", "TUBE_3", 15, 1575, 3075},
    {"St4", "TUBE_4", 16, 2220, 3075},
    {"P9", "PROGRAMMER_9", 25, 2180, 600},
    {"P10", "PROGRAMMER_10", 26, 2180, 1080},
    {"P11", "PROGRAMMER_11", 27, 2180, 1560},
    {"P12", "PROGRAMMER_12", 28, 2180, 2040},
    {"P13", "PROGRAMMER_13", 29, 2942, 600},
    {"P14", "PROGRAMMER_14", 30, 2942, 1080},
    {"P15", "PROGRAMMER_15", 31, 2942, 1560},
    {"P16", "PROGRAMMER_16", 32, 2942, 2040},
    {"P17", "PROGRAMMER_17", 33, 3704, 600},
    {"P18", "PROGRAMMER_18", 34, 3704, 1080},
    {"P19", "PROGRAMMER_19", 35, 3704, 1560},
    {"P20", "PROGRAMMER_20", 36, 3704, 2040},
    {"P21", "PROGRAMMER_21", 37, 4470, 600},
    {"P22", "PROGRAMMER_22", 38, 4470, 1080},
    {"P23", "PROGRAMMER_23", 39, 4470, 1560},
    {"P24", "PROGRAMMER_24", 40, 4470, 2040},
    {"Tr4", "TRAY_4", 4, 0, 2025},
    {"Park", "PARK", 0, 2942, 120},
}};

// A name without records of its own gets those of the park place. The label must be a valid index
// of kPlaces, as it is not checked here.
rec::PlaceRecords GantryTeach::records_of(int label) {
    return rec::place_named(kPlaces[static_cast<size_t>(label)].name).value_or(rec::park);
}

// The first twelve sites are scattered over the label table and need a lookup; from 13 on the
// labels run in step, so site 13 gives 24 and site 24 gives 35. Anything that is not a programmer
// gives -1, which must not be used as an index.
int GantryTeach::site_label(int site) {
    if (!areas::is_programmer(site)) return -1;
    if (site <= 12) return kSiteLabels[static_cast<size_t>(site)];
    return 11 + site;  // P13..P24 are labels 24..35
}

GantryTeach::GantryTeach(Machine& m, Canvas& picture) : m(m), Picture1(picture) {
    for (size_t i = 0; i < Label1.size(); ++i) {
        Label1[i].caption = kPlaces[i].caption;
        Label1[i].x = kPlaces[i].x;
        Label1[i].y = kPlaces[i].y;
    }
    SSFrame4.caption = "Labels";
    SSCommand41.caption = "apply label";
    tabs[2].caption = "Labels";
    SSCommand16.caption = "Go to Vision";
    SSCommand7.caption = "&Go";
    caption = "Gantry Calibration";
    Label9.caption = "columns (X)";
    Label10.caption = "rows (Y)";
    SSFrame1.caption = "Z Position";
    Frame2.caption = "Crash Zone";
    SSRibbon6.caption = "vacuum";
    // The findings of the camera teach reach the window through this callback. It holds this, so
    // the window object must stay where it is as long as vision_ can call it.
    vision_.shown = [this](const VisionOffsets& found) { show_inspection(found); };
}

std::string GantryTeach::text(int16_t number) { return m.MWzAdds.res_text(number); }

int16_t GantryTeach::ask(const std::string& question, int16_t style, const std::string& title) {
    // Nothing is asked once the program is to end: unanswered.
    if (m.core.program_ending()) return 0;
    // The automatic socket teach answers only its own confirmations; any other prompt waits
    // for the operator.
    if (auto_answer_) m.core.auto_confirm = VB_TRUE;
    const int16_t answer = m.MWzAdds.message_box(question, style, title);
    if (auto_answer_) m.core.auto_confirm = VB_FALSE;
    return answer;
}

std::string GantryTeach::fmt(double v) { return numtext::format(v, "###0.000"); }

bool GantryTeach::variant_a() const { return m.settings.Orvel_MODE == 'A'; }
bool GantryTeach::trays_used() { return m.Mrunning.trays_used() != 0; }
bool GantryTeach::tubes_used() { return m.Mrunning.tubes_used() != 0; }

// Writes 0 for on and 1 for off, the same sense in which show_installed_places reads an output of
// 0 as a pressed switch.
void GantryTeach::io(int16_t number, bool on) { m.Mquibo.io_bit(number, on ? 0 : 1); }
void GantryTeach::wait(int32_t ms) { teach::wait(m, ms); }

// ---- The function that runs ----

void GantryTeach::run_function(Function f, const std::function<void()>& body) {
    // The window is told only when the function it would show changes. A move inside a height
    // teach goes on the stack too, but running_function still answers heights, so no notice is
    // sent for it.
    const Function before = running_function();
    functions_.push_back(f);
    if (running_function() != before) notify();
    try {
        body();
    } catch (...) {
        // Taken off the stack on an exception as well; otherwise the function would count as
        // running from then on.
        end_function();
        throw;
    }
    end_function();
}

void GantryTeach::end_function() {
    const Function before = running_function();
    functions_.pop_back();
    if (running_function() != before) notify();
}

GantryTeach::Function GantryTeach::running_function() const {
    // The outermost function that is not a move wins: a stack of heights and move gives heights, a
    // stack with nothing but moves gives move, and an empty one gives none.
    for (const Function f : functions_)
        if (f != Function::move) return f;
    return functions_.empty() ? Function::none : Function::move;
}

bool GantryTeach::exit_stops_function() const {
    // The longer functions that can be broken off halfway answer true. The others, such as
    // geometry, mark position or a bare move, answer false.
    switch (running_function()) {
        case Function::pick_and_drop:
        case Function::heights:
        case Function::vision_xy:
        case Function::all_sockets:
        case Function::travel_times:
        case Function::mark_test: return true;
        default: return false;
    }
}

GantryTeach::TaughtPlace GantryTeach::selected_place() const {
    // A copy, so that a teach which takes a while can still save to the place it began with after
    // the operator has selected another.
    return {m.setup.teach_label_index, m.setup.teach_place_name, m.setup.teach_record_indexes};
}

bool GantryTeach::still_selected(const TaughtPlace& p) const {
    // Label, name and record indexes must all agree before a teach may write its result into the
    // edit fields.
    return m.setup.teach_label_index == p.label && m.setup.teach_place_name == p.name &&
           m.setup.teach_record_indexes == p.records;
}

TeachPosition GantryTeach::saved_values(const TaughtPlace& p) const {
    // The records hold thousandths: 12345 is 12.345 inches. The order of the five follows
    // asign_position_ptr.
    const auto value = [&](size_t k) { return m.PackageTable[p.records[k]] / 1000.0; };
    return {value(0), value(1), value(2), value(3), value(4)};
}

// ---- Load ----

void GantryTeach::setup_deck_scale() {
    Picture1.set_draw_mode(DrawMode::Xor);
    // The picture's y runs from -kDeckHeight at the top to 0 at the bottom, so deck Y is its
    // negative and grows upward. Picture1_MouseDown turns the sign back for that reason.
    Picture1.set_scale(0, -kDeckHeight, kDeckWidth, kDeckHeight);
}

void GantryTeach::load() {
    // res_text: 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 41 42 43 44 45 46 47 48 49
    // res_text: 359 503 504 507 554 555
    AutoFuncRunning = false;
    socket_teach_stop = false;
    // A pause or the single-step mode left on from earlier work would hold up the moves of this
    // window.
    if (m.gantry) {
        m.gantry->PauseRequest(0);
        m.gantry->SetSingleStepMode(0);
    }
    // move_to_edit_position does nothing while this is false, so it has to be set before
    // select_label is called further down.
    move_idle = true;
    setup_deck_scale();

    Combo3[0].items = {"TRAY 1", "TRAY 2", "TRAY 3", "TRAY 4", "TUBE 1", "TUBE 2", "TUBE 3", "TUBE 4", "LASER", "TAPE"};
    Combo3[0].selected = 0;
    switch_tab(0);
    tabs[3].enabled = false;
    Combo3[1].items.clear();
    for (int32_t n = 1; n <= m.core.tray_positions; ++n) Combo3[1].items.push_back("Chip  " + std::to_string(n));
    // With no tray positions the list is empty and -1 stands for no selection.
    Combo3[1].selected = Combo3[1].items.empty() ? -1 : 0;

    // The plain background is noted while no label blinks; select_label compares with it to see
    // whether a label has its colours swapped.
    label_back_color = Label1[0].back;
    auto& s = m.setup;
    // The first opening starts at PARK; later ones keep the place that was selected last, since
    // the setup data outlives the window.
    if (!s.teach_window_loaded) {
        s.teach_label_index = kParkLabel;
        s.teach_place_name = "PARK";
        // The drop and pick-up heights of the park place share one record, hence the same index
        // twice.
        asign_position_ptr(44, 45, 46, 46, 50);
    }
    const auto& r = s.teach_record_indexes;
    edit_x = m.PackageTable[r[0]] / 1000.0;
    edit_y = m.PackageTable[r[1]] / 1000.0;
    edit_z_drop = m.PackageTable[r[2]] / 1000.0;
    edit_z_pick = m.PackageTable[r[3]] / 1000.0;
    edit_rotation = m.PackageTable[r[4]] / 1000.0;
    edit_field = 0;
    show_edit_values(false);

    Text5[0].text = fmt(m.settings.Drop / 1000.0);
    Text5[1].text = fmt(m.settings.Pickup / 1000.0);
    Text5[0].enabled = Text5[1].enabled = false;
    Label2[0].caption = "(0," + numtext::plain(kDeckHeight) + ")";
    Label2[1].caption = "(" + numtext::plain(kDeckWidth) + ",0)";
    if (m.gantry) {
        Text3.text = numtext::plain(m.gantry->CRASHX());
        Text4.text = numtext::plain(m.gantry->CRASHY());
    }

    show_installed_places();
    fill_geometry_fields();
    if (!m.Mquibo.air_ok()) m.MWzAdds.message_box(text(12), MB_STYLE_OK, "");

    show_texts();

    redraw(false, true);
    // Only a later opening selects the place again, which also sends the gantry there when the
    // position lies inside the limits. The first opening just shows the park values and moves
    // nothing.
    if (s.teach_window_loaded) select_label(s.teach_label_index, 1);
    s.teach_window_loaded = true;
    SSFrame8.visible = false;
    SSCommand15[1].caption = text(554);
    SSCommand15[0].caption = text(555);
    notify();
}

void GantryTeach::show_installed_places() {
    // A caption P with a number gives the area by adding 16: "P13" is area 29 and shows only when
    // last_area reaches 29. The loop must end before "Park" at 37, which also begins with P but
    // has no number for stoi to read, so it would throw.
    for (int i = 1; i <= 35; ++i) {
        const std::string c = kPlaces[static_cast<size_t>(i)].caption;
        if (c.rfind('P', 0) == 0 && c.rfind("Prec", 0) != 0)
            Label1[static_cast<size_t>(i)].visible = 16 + std::stoi(c.substr(1)) <= m.settings.last_area;
    }
    const bool cognex = m.settings.VisionSystem == "COGNEX";
    if (!cognex) Label1[kVisionLabel].visible = SSFrame3.visible = SSFrame9.visible = false;

    // With 2 as its second argument io_bit is used for its answer, so the switches start out as
    // the outputs stand at this moment.
    SSRibbon2.pressed = m.Mquibo.io_bit(io::kCupVacuum, 2) == 0;
    SSRibbon3.pressed = m.Mquibo.io_bit(io::kCupBlowOff, 2) == 0;
    SSRibbon4.pressed = m.Mquibo.io_bit(io::kSocketOpener, 2) == 0;
    // The same choice as in marker_switch: the ink marker's outputs come first, then those of the
    // shuttle, and with neither the switches show as released.
    if (m.settings.InkMarkerInstalled) {
        SSRibbon6.pressed = m.Mquibo.io_bit(71, 2) == 0;
        SSRibbon7.pressed = m.Mquibo.io_bit(72, 2) == 0;
    } else if (m.Mrunning.has_shuttle()) {
        SSRibbon6.pressed = m.Mquibo.io_bit(54, 2) == 0;
        SSRibbon7.pressed = m.Mquibo.io_bit(57, 2) == 0;
        SSFrame4.caption = "Cup 2 :";
    } else {
        SSRibbon6.pressed = SSRibbon7.pressed = false;
    }

    Label1[kShuttleLabel].visible = m.setup.cached_options.has_shuttle != 0;
    Label1[kLabelStationLabel].visible = m.settings.InkMarkerInstalled != 0;
    if (!m.Mrunning.has_marker_system()) {
        tabs[2].enabled = false;
        // Has to come after the line that shows the label by the cached option, which would
        // otherwise bring it back.
        Label1[kShuttleLabel].visible = false;
    }
    Label1[kTapeLabel].visible = m.settings.TapeAdvanceInstalled != 0;
    for (int n = 1; n <= 4; ++n)
        if (m.settings.TubeFeederDisabled[static_cast<size_t>(n)])
            Label1[static_cast<size_t>(teach::kTubeLabels[static_cast<size_t>(n)])].visible = false;
}

void GantryTeach::fill_geometry_fields() {
    const auto& t = m.PackageTable;
    // The fields of tray 4 are there only for variant A with tray 4 in use and a run that is not
    // from tubes to tubes. In the other cases its label goes too.
    if (!variant_a() || m.Mrunning.mode_tubes_to_tubes() || !m.settings.UseTray4) {
        Label1[kTray4Label].visible = SSFrame6.visible = Text8.visible = Text9.visible = false;
        Label9.visible = Label10.visible = SSCommand9.visible = SSCommand10.visible = false;
    } else if (trays_used()) {
        SSFrame6.caption = text(42) + "4)";
        Label7.caption = text(46);
        Label8.caption = text(47);
        Text8.text = std::to_string(t[337]);
        Text9.text = std::to_string(t[338]);
        SSCommand9.caption = "Chip " + std::to_string(t[337]);
        SSCommand10.caption = text(41);
    } else {
        SSFrame6.caption = text(43);
        Label7.caption = text(44);
        Label8.caption = text(45);
        Text8.visible = Text9.visible = Label9.visible = Label10.visible = false;
        SSCommand9.visible = SSCommand10.visible = false;
    }
    if (trays_used()) {
        SSFrame5.caption = text(42) + (variant_a() ? "1..3)" : "1,2)");
        // Text6 counts the chips along deck X and Text7 those along deck Y. The two records change
        // places between variant A and the others, and set_tray_counts_from_fields swaps them in
        // the same manner when it stores them.
        Text6.text = std::to_string(variant_a() ? t[210] : t[211]);
        Text7.text = std::to_string(variant_a() ? t[211] : t[210]);
        SSCommand4.caption = "Chip " + Text6.text;
        Label7.caption = text(46);
    } else {
        SSFrame5.caption = text(43);
        Label8.caption = text(45);
        Text6.text = std::to_string(t[249]);
        Text7.text = std::to_string(t[231]);
        SSCommand4.caption = text(49) + std::to_string(t[249]);
    }
    SSCommand8.caption = text(41);
    Label1[kPrecisorLabel].visible = m.settings.PrecisorInstalled != 0;
    if (variant_a() && m.settings.UseTrayClamps)
        Label3[8].caption = text(11);
    else
        SSRibbonqx8.visible = Label3[8].visible = false;
}

void GantryTeach::show_texts() {
    caption = text(13);
    // Pairs of a label index and its text number. Index 8 is left out because fill_geometry_fields
    // sets or hides it together with the clamp switch.
    const std::array<std::pair<int, int16_t>, 10> switch_texts{
        {{0, 21}, {1, 14}, {2, 15}, {3, 16}, {4, 17}, {5, 18}, {6, 19}, {7, 20}, {9, 22}, {10, 23}}};
    for (const auto& [i, n] : switch_texts) Label3[static_cast<size_t>(i)].caption = text(n);
    for (int n = 1; n <= 4; ++n)
        Label1[static_cast<size_t>(teach::kTubeLabels[static_cast<size_t>(n)])].caption =
            text(49).substr(0, 2) + std::to_string(n);
    const std::array<int, 3> tray_labels{kTray1Label, kTray2Label, kTray3Label};
    for (int n = 1; n <= 3; ++n)
        Label1[static_cast<size_t>(tray_labels[static_cast<size_t>(n - 1)])].caption =
            text(48).substr(0, 2) + std::to_string(n);
    if (m.settings.DisableTray3) Label1[kTray3Label].visible = false;
    Label1[kTray4Label].caption = text(48).substr(0, 2) + "4";

    SSCommand1.caption = text(8);
    SSCommand3[0].caption = text(24);
    SSCommand3[1].caption = text(9);
    SSCommand5.caption = text(26);
    SSCommand6.caption = text(27);
    SSCommand7.caption = text(28);
    SSFrame2_0.caption = text(29);
    tabs[0].caption = text(30);
    tabs[1].caption = text(31);
    // With neither a label system nor a laser marker the captions given in the constructor stay.
    if (m.Mrunning.is_label_system()) {
        tabs[2].caption = text(32);
        SSCommand41.caption = text(25);
    } else if (m.Mrunning.is_laser_marker()) {
        tabs[2].caption = text(507);
        SSCommand41.caption = text(359);
    }
    tabs[3].caption = trays_used() ? text(48) : text(44);
    SSCommand11.caption = text(503);
    SSCommand12.caption = text(504);
}

void GantryTeach::show_tab(int tab) {
    if (refused()) return;
    switch_tab(tab);
}

// The way to change tabs from inside a running function, where show_tab could be refused.
// Switching to the tab already shown does nothing, so the save button keeps its state.
void GantryTeach::switch_tab(int tab) {
    if (tab == shown_tab) return;
    const int previous = shown_tab;
    shown_tab = tab;
    tab_switched(previous);
}

// shown_tab must already hold the new tab here, because tab_switched compares it with the previous
// one.
void GantryTeach::SSTab1_Click(int previous_tab) {
    if (refused()) return;
    tab_switched(previous_tab);
}

void GantryTeach::tab_switched(int previous_tab) {
    // Tabs 1 and 3 have no use of the save button. Leaving one of them for another tab turns it on
    // again, while a change between tabs 0 and 2 leaves it as it was, for instance off in the
    // middle of a geometry teach.
    if (shown_tab == 1 || shown_tab == 3)
        SSCommand3[0].enabled = false;
    else if (previous_tab == 1 || previous_tab == 3)
        SSCommand3[0].enabled = true;
    notify();
}

// ---- Selection ----

void GantryTeach::asign_position_ptr(int16_t x, int16_t y, int16_t z_drop, int16_t z_pick, int16_t rotation) {
    // This order of x, y, drop height, pick-up height and rotation is relied on by saved_values
    // and save_position, which go through the records by number.
    m.setup.teach_record_indexes = {x, y, z_drop, z_pick, rotation};
}

void GantryTeach::show_edit_values(bool formatted) {
    const auto show = [&](double v) { return formatted ? fmt(v) : numtext::plain(v); };
    Text1[0].text = show(edit_x);
    Text1[1].text = show(edit_y);
    Text2[0].text = show(edit_z_drop);
    Text2[1].text = show(edit_z_pick);
    Text2[2].text = show(edit_rotation);
}

bool GantryTeach::inside_limits(double x, double y) const {
    const auto& t = m.PackageTable;
    // The position comes in inches and the limits in thousandths, so 12.5 is compared as 12500. A
    // position exactly on a limit counts as outside.
    const double X = x * 1000, Y = y * 1000;
    return t[8] < X && X < t[7] && t[16] < Y && Y < t[15];
}

void GantryTeach::Label1_MouseDown(int index, int button) {
    if (refused()) return;
    select_label(index, button);
}

void GantryTeach::select_label(int index, int button) {
    if (index < 0 || index >= static_cast<int>(Label1.size())) return;
    auto& s = m.setup;
    DeckLabel& before = Label1[static_cast<size_t>(std::clamp<int>(s.teach_label_index, 0, 37))];
    // If the blinking has the colours of the old label swapped at this moment, they are put right
    // here. The timer works on the selected label alone, so the old one would otherwise stay
    // inverted.
    if (!(before.back == label_back_color)) {
        before.fore = before.back;
        before.back = label_back_color;
    }
    const bool trays = trays_used(), tubes = tubes_used();
    const bool tubes_to_tubes = m.Mrunning.mode_tubes_to_tubes() != 0;
    // The geometry tab belongs to tray 1, tray 4 or tube 1. Selecting a place that has none goes
    // back to the first tab, so callers that want another tab must switch after this call.
    if ((trays && index != kTray1Label && index != kTray4Label) ||
        (index == kTray4Label && (tubes_to_tubes || !m.settings.UseTray4)) || (tubes && index != kTube1Label))
        switch_tab(0);
    tabs[3].enabled = ((index == kTray1Label || index == kTray4Label) && trays) || (index == kTube1Label && tubes);
    SSCommand4.enabled = (index == kTray1Label && trays) || (index == kTube1Label && tubes);
    SSCommand9.enabled = index == kTray4Label;
    // These two measure the distance to the last chip, so they come on only after SSCommand4 or
    // SSCommand9 has sent the gantry towards it.
    SSCommand8.enabled = SSCommand10.enabled = false;
    SSCommand3[0].enabled = true;

    // Worked out before the index is overwritten. Button 2 on the label already selected asks for
    // a pick or drop at that place.
    const bool repeat = index == s.teach_label_index && button == 2;
    s.teach_label_index = static_cast<int16_t>(index);
    selected_site_area = 0;

    const Place& p = place(index);
    s.teach_place_name = p.name;
    const rec::PlaceRecords r = records_of(index);
    asign_position_ptr(static_cast<int16_t>(r.x), static_cast<int16_t>(r.y), static_cast<int16_t>(r.z_drop),
                       static_cast<int16_t>(r.z_pick), static_cast<int16_t>(r.rotation));
    // Kept for sites 1 to 12 alone, the ones that can have four sockets with pitches of their own;
    // for any other place it stays 0 and SSFrame8 is hidden.
    if (p.area >= PROGRAMMER_1 && p.area <= areas::site_area(12)) selected_site_area = p.area;
    if (index == kTray1Label || index == kTube1Label || index == kTray4Label) fill_geometry_tab(index);

    const auto& t = m.PackageTable;
    edit_x = t[r.x] / 1000.0;
    edit_y = t[r.y] / 1000.0;
    edit_z_drop = t[r.z_drop] / 1000.0;
    edit_z_pick = t[r.z_pick] / 1000.0;
    edit_rotation = t[r.rotation] / 1000.0;
    show_edit_values(true);

    SSFrame8.visible =
        selected_site_area > 0 && m.settings.flash_sites_by_area[static_cast<size_t>(selected_site_area)] != 0;
    if (SSFrame8.visible) SSCommand15[1].enabled = false;
    notify();

    if (inside_limits(num(Text1[0].text), num(Text1[1].text))) {
        // 10 stands for none of the three cup fields, so the move goes to X and Y at travel
        // height.
        edit_field = 10;
        move_to_edit_position();
    }
    // Comes after the move, because down_and_up lowers the cup only if that move arrived.
    if (repeat) down_and_up();
}

// The same fields serve tray 1 and tube 1, so captions and numbers are filled afresh with each
// selection. For tray 4 only the tab caption changes, as its own fields were filled at load.
void GantryTeach::fill_geometry_tab(int label) {
    // res_text: 41 42 43 44 45 46 47 48 49
    const auto& t = m.PackageTable;
    if (label == kTray1Label) {
        tabs[3].caption = text(48);
        SSFrame5.caption = text(42) + (variant_a() ? "1..3)" : "1,2)");
        Text6.text = std::to_string(variant_a() ? t[210] : t[211]);
        Text7.text = std::to_string(variant_a() ? t[211] : t[210]);
        SSCommand4.caption = "Chip " + Text6.text;
        Label7.caption = text(46);
        Label8.caption = text(47);
        SSCommand8.caption = text(41);
    } else if (label == kTube1Label) {
        tabs[3].caption = text(44);
        SSFrame5.caption = text(43);
        Label8.caption = text(45);
        Text6.text = std::to_string(t[249]);
        Text7.text = std::to_string(t[231]);
        SSCommand4.caption = text(49) + std::to_string(t[249]);
        SSCommand8.caption = text(41);
    } else {
        tabs[3].caption = text(48);
    }
}

void GantryTeach::down_and_up() {
    run_function(Function::pick_and_drop, [&] {
        // A programmer's socket is opened half a second ahead, so that it stands open before the
        // cup comes down.
        const bool socket = contains(m.setup.teach_place_name, "PROGRAMMER");
        if (socket) {
            io(io::kSocketOpener, true);
            wait(500);
        }
        // Set for the time of the pick or drop and put back afterwards, so that the flag of a
        // function already under way is not lost.
        const bool kept = AutoFuncRunning;
        AutoFuncRunning = true;
        // A refused or unfinished move leaves the gantry elsewhere: the cup does not go down.
        if (arrived_ && may_lower_cup()) {
            // A reading of 0 is taken as a chip on the cup, which is then set down here; with any
            // other reading a chip is picked up.
            if (m.Mglobals.sensor_cup_vacuum() == 0) {
                heights_.approach_drop_height();
                output_switch(SSRibbon2, io::kCupVacuum, false);
                // The chip is let go by vacuum off and a 75 ms puff, and only then does the cup
                // rise, or it could take the chip along.
                output_switch(SSRibbon3, io::kCupBlowOff, true);
                wait(75);
                output_switch(SSRibbon3, io::kCupBlowOff, false);
                // With the drop switch released, move_to_edit_position chooses the travel height,
                // so this raises the cup again.
                show_and_run_ribbon1(0, false);
            } else {
                // The vacuum is on before the cup touches the chip and stays on when it rises.
                output_switch(SSRibbon2, io::kCupVacuum, true);
                heights_.approach_pick_height();
                show_and_run_ribbon1(1, false);
            }
        }
        AutoFuncRunning = kept;
        wait(100);
        io(io::kSocketOpener, false);
        notify();
    });
}

bool GantryTeach::may_lower_cup() {
    // Nothing goes down once the program is to end.
    if (!m.gantry || m.core.program_ending()) return false;
    // Tested at the edited position, since that is where the cup would go down. Inside the crash
    // zone the operator is told; the two refusals above give no message.
    if (m.gantry->CheckCRASHMove(edit_x, edit_y) != Cgantry::kInCrashZone) return true;
    m.MWzAdds.message_box(m.MWzAdds.res_text(3802), MB_STYLE_OK, text(1));
    return false;
}

void GantryTeach::move_to_edit_position() {
    // A call during a move is dropped, not queued. This also ends the recursion that
    // set_cup_switch starts further down, as cup_switch_click calls this method again.
    if (!move_idle) return;
    run_function(Function::move, [&] {
        // Kept because releasing a cup switch below runs cup_switch_click, which writes its own
        // index into edit_field. Without the copy the last block would no longer know that this
        // was an X/Y move.
        const int16_t entry = edit_field;
        move_idle = false;
        caption = text(35) + m.setup.teach_place_name;
        // What the fields show is what counts, not the old edit values; a typed number takes
        // effect here. A value beyond the axis limit is pulled back and the field corrected.
        edit_x = held_at_limit(Cgantry::X, num(Text1[0].text), Text1[0]);
        edit_y = held_at_limit(Cgantry::Y, num(Text1[1].text), Text1[1]);
        if (edit_field != 2 || SSRibbon1[2].pressed) edit_rotation = held_at_limit(Cgantry::R, edit_rotation, Text2[2]);
        move_target_r = edit_rotation;
        switch (edit_field) {
            // A pressed switch sends the cup to its height, a released one to travel height. So
            // pressing the drop switch with 1.250 in the field goes down to 1.250, and releasing
            // it comes back up.
            case 0:
                if (SSRibbon1[0].pressed) edit_z_drop = held_at_limit(Cgantry::Z, edit_z_drop, Text2[0]);
                move_target_z = SSRibbon1[0].pressed ? edit_z_drop : m.core.travel_height;
                break;
            case 1:
                if (SSRibbon1[1].pressed) edit_z_pick = held_at_limit(Cgantry::Z, edit_z_pick, Text2[1]);
                move_target_z = SSRibbon1[1].pressed ? edit_z_pick : m.core.travel_height;
                break;
            // The height target is left as the last move set it, so the cup turns where it is.
            case 2: move_target_r = SSRibbon1[2].pressed ? edit_rotation : m.core.default_rotation; break;
            default: move_target_z = m.core.travel_height; break;
        }
        notify();
        if (m.gantry) m.gantry->PauseRequest(0);
        arrived_ = teach::move_gantry(m, edit_x, edit_y, move_target_z, move_target_r, true);
        // With the pick-up switch held and the place unchanged, the gantry first moves sideways at
        // travel height and then goes down again, so the operator can jog X and Y and see the
        // result at pick-up height each time. The descent is left out if the sideways move did not
        // arrive.
        if (SSRibbon1[1].pressed && m.setup.teach_place_name == last_move_area_name && edit_field == 10) {
            edit_z_pick = held_at_limit(Cgantry::Z, edit_z_pick, Text2[1]);
            move_target_z = edit_z_pick;
            if (arrived_) arrived_ = teach::move_gantry(m, edit_x, edit_y, move_target_z, move_target_r, false);
        } else if (edit_field != 1) {
            // The gantry is now at travel height or on another field's height, so the pick-up
            // switch may no longer show as pressed.
            set_cup_switch(1, false);
            SSRibbon8.pressed = false;
        }
        // After an X/Y move the drop and rotation switches are released too, and an open socket
        // opener is switched off.
        if (entry == 10) {
            set_cup_switch(0, false);
            set_cup_switch(2, false);
            if (SSRibbon4.pressed) output_switch(SSRibbon4, io::kSocketOpener, false);
        }
        if (m.gantry) m.gantry->ShowGantry(Picture1, VB_TRUE, edit_x, edit_y);
        move_idle = true;
        // Set at the end, so that the next move can compare its place with this one.
        last_move_area_name = m.setup.teach_place_name;
        notify();
    });
}

double GantryTeach::held_at_limit(Cgantry::Axis a, double value, Field& shown) {
    const double held = m.gantry ? m.gantry->hold_at_limit(a, value) : value;
    // The field is rewritten only if the limit changed the value; otherwise the operator's own
    // text stays.
    if (held != value) shown.text = fmt(held);
    return held;
}

void GantryTeach::Timer1_Timer() {
    DeckLabel& l = Label1[static_cast<size_t>(std::clamp<int>(m.setup.teach_label_index, 0, 37))];
    // Swapping the two colours on each tick makes the selected label blink.
    std::swap(l.back, l.fore);
    notify();
}

// ---- Picture, jogging, fields and switches ----

void GantryTeach::paint() { redraw(false, true); }

void GantryTeach::redraw(bool clear, bool with_gantry) {
    if (clear) Picture1.clear(kBlack);
    m.Mrunning.show_all_areas(Picture1);
    if (with_gantry && m.gantry) m.gantry->ShowGantry(Picture1, VB_FALSE, edit_x, edit_y);
    // Labels follow the outlines of the deck objects, so they are placed anew with each redraw,
    // which also catches a position just saved.
    place_labels();
    notify();
}

std::optional<DeckRect> GantryTeach::drawn_place(int label) const {
    // The park place has no object on the deck; its records give a single point, a rectangle
    // without size. An empty answer means that no object is there, and place_labels then uses the
    // table.
    if (label == kParkLabel) {
        const double x = m.PackageTable[rec::park.x] / 1000.0, y = m.PackageTable[rec::park.y] / 1000.0;
        return DeckRect{x, y, x, y};
    }
    const int16_t area = place(label).area;
    if (const CArray* tray = m.deck.tray(area)) return tray->outline();
    if (const CTubes* tube = m.deck.tube(area)) return tube->outline();
    if (const ProgrammerSite* site = m.deck.site(area)) return site->outline();
    if (const CArray* single = m.deck.single_place(area)) return single->outline();
    return std::nullopt;
}

void GantryTeach::place_labels() {
    // Twips from the picture's upper-left corner, 136 to the deck inch; the label kept whole
    // on the picture.
    constexpr double kTwipsPerInch = 136;
    const int width = static_cast<int>(kDeckWidth * kTwipsPerInch),
              height = static_cast<int>(kDeckHeight * kTwipsPerInch);
    for (size_t i = 0; i < Label1.size(); ++i) {
        DeckLabel& l = Label1[i];
        const std::optional<DeckRect> r = drawn_place(static_cast<int>(i));
        if (!r) {
            l.x = kPlaces[i].x;
            l.y = kPlaces[i].y;
            continue;
        }
        const double cx = (r->left + r->right) / 2 * kTwipsPerInch;
        // Deck Y grows upward and label y downward, so the centre is taken from kDeckHeight. An
        // outline centred at X 10 has its middle at 1360 twips, and half the label's size is then
        // taken off.
        const double cy = (kDeckHeight - (r->lower + r->upper) / 2) * kTwipsPerInch;
        const auto within = [](double v, int room) {
            // Rounding a value that is not finite gives no defined number, so such a label goes to
            // the edge. The room is held at 0 or more because clamp needs its lower bound not
            // above the upper one.
            if (!std::isfinite(v)) return 0;
            return static_cast<int>(std::lround(std::clamp(v, 0.0, static_cast<double>(std::max(room, 0)))));
        };
        l.x = within(cx - kLabelWidth / 2.0, width - kLabelWidth);
        l.y = within(cy - kLabelHeight / 2.0, height - kLabelHeight);
    }
}

// A click only fills the X and Y fields; the gantry moves with a double click or with Enter in one
// of those fields. Clicks outside the limits, or with the door contacts record at 0, change
// nothing.
void GantryTeach::Picture1_MouseDown(double x, double y) {
    if (refused() || m.PackageTable[rec::door_contacts] == 0) return;
    const double X = x, Y = -y;
    if (!inside_limits(X, Y)) return;
    edit_x = X;
    edit_y = Y;
    Text1[0].text = fmt(edit_x);
    Text1[1].text = fmt(edit_y);
    notify();
}

void GantryTeach::Picture1_DblClick() {
    if (refused() || !inside_limits(num(Text1[0].text), num(Text1[1].text))) return;
    edit_field = 10;
    move_to_edit_position();
}

void GantryTeach::Text1_KeyDown(int, int key) {
    if (key == kEnter && !refused()) Picture1_DblClick();
}

// Gives a value to jog only when its switch is pressed and its field was the last one used, so the
// jog buttons cannot change a height at which the cup does not stand. Otherwise nullptr.
double* GantryTeach::active_cup_value() {
    if (SSRibbon1[0].pressed && edit_field == 0) return &edit_z_drop;
    if (SSRibbon1[1].pressed && edit_field == 1) return &edit_z_pick;
    if (SSRibbon1[2].pressed && edit_field == 2) return &edit_rotation;
    return nullptr;
}

// Any index but 0 and 1 gives the rotation, so callers check the range first.
double& GantryTeach::cup_value(int index) {
    return index == 0 ? edit_z_drop : index == 1 ? edit_z_pick : edit_rotation;
}

void GantryTeach::SSCommand2_Click(int index) {
    // Buttons 0 to 5 step X, 6 to 11 step Y and 12 to 17 the active cup value, in inches or in the
    // unit of the rotation. Button 4 adds 0.01 to X, button 16 takes 0.01 off the cup value, and
    // note that the last six run from the largest step to the smallest.
    static constexpr std::array<double, 18> kSteps{-0.001, -0.01, -0.1, 0.001, 0.01, 0.1,   -0.001, -0.01, -0.1,
                                                   0.001,  0.01,  0.1,  0.1,   0.01, 0.001, -0.1,   -0.01, -0.001};
    if (refused() || index < 0 || index >= 18) return;
    const double step = kSteps[static_cast<size_t>(index)];
    double* cup = active_cup_value();
    if (index < 6)
        edit_x += step;
    else if (index < 12)
        edit_y += step;
    else if (cup)
        *cup += step;
    Text1[0].text = fmt(edit_x);
    Text1[1].text = fmt(edit_y);
    // cup is set only while edit_field is 0, 1 or 2, so it is a valid index here. The next line
    // may put 10 into it and therefore has to follow.
    if (cup) Text2[static_cast<size_t>(edit_field)].text = fmt(*cup);
    if (index < 12) edit_field = 10;
    notify();
    move_to_edit_position();
}

void GantryTeach::SSRibbon1_Click(int index, bool pressed) {
    if (refused()) return;
    cup_switch_click(index, pressed);
}

// The switch must already show its new state, because move_to_edit_position reads it to choose
// between the height and travel height.
void GantryTeach::cup_switch_click(int index, bool pressed) {
    if (index < 0 || index > 2) return;
    edit_field = static_cast<int16_t>(index);
    if (pressed) Text2[static_cast<size_t>(index)].text = fmt(cup_value(index));
    // SSRibbon8 mirrors the pick-up switch; its own handler runs only on the operator's click.
    if (index == 1) SSRibbon8.pressed = pressed;
    notify();
    move_to_edit_position();
}

void GantryTeach::set_SSRibbon1(int index, bool pressed) {
    if (refused()) return;
    set_cup_switch(index, pressed);
}

void GantryTeach::set_cup_switch(int index, bool pressed) {
    Switch& sw = SSRibbon1[static_cast<size_t>(index)];
    // No change means no move, unlike show_and_run_ribbon1, which sends the gantry even when the
    // switch already stood that way.
    if (sw.pressed == pressed) return;
    sw.pressed = pressed;
    cup_switch_click(index, pressed);
}

GantryTeach::Switch& GantryTeach::switch_of(TeachSwitch s) {
    switch (s) {
        case TeachSwitch::drop_off: return SSRibbon1[0];
        case TeachSwitch::pick_up: return SSRibbon1[1];
        case TeachSwitch::cup2_vacuum: return SSRibbon6;
        case TeachSwitch::cup2_blow_off: return SSRibbon7;
        case TeachSwitch::mark_position: return SSRibbon5;
    }
    return SSRibbon1[0];
}

void GantryTeach::press(TeachSwitch s, bool pressed) {
    // Has the effect of the operator's clicks but does not ask refused().
    switch (s) {
        case TeachSwitch::drop_off: return show_and_run_ribbon1(0, pressed);
        case TeachSwitch::pick_up: return show_and_run_ribbon1(1, pressed);
        case TeachSwitch::cup2_vacuum: return marker_switch(SSRibbon6, 71, 54, pressed);
        case TeachSwitch::cup2_blow_off: return marker_switch(SSRibbon7, 72, 57, pressed);
        case TeachSwitch::mark_position: return mark_position_switch(pressed);
    }
}

void GantryTeach::show_and_run_ribbon1(int index, bool pressed) {
    SSRibbon1[static_cast<size_t>(index)].pressed = pressed;
    cup_switch_click(index, pressed);
}

void GantryTeach::SSRibbon8_Click(bool pressed) {
    if (refused()) return;
    SSRibbon8.pressed = pressed;
    SSRibbon1[1].pressed = pressed;
    cup_switch_click(1, pressed);
}

void GantryTeach::set_SSRibbon8(bool pressed) {
    if (refused() || SSRibbon8.pressed == pressed) return;
    SSRibbon8_Click(pressed);
}

void GantryTeach::Text2_GotFocus(int index) {
    if (refused() || index < 0 || index > 2) return;
    // Entering a field is enough to move: to its value if its switch is pressed, otherwise up to
    // travel height, or to the default rotation for field 2.
    edit_field = static_cast<int16_t>(index);
    Text2[static_cast<size_t>(index)].text = fmt(cup_value(index));
    notify();
    move_to_edit_position();
}

void GantryTeach::Text2_KeyDown(int index, int key) {
    if (refused() || index < 0 || index > 2 || key != kEnter) return;
    // A typed height or rotation counts only once Enter is pressed; until then the edit value is
    // the old one.
    cup_value(index) = num(Text2[static_cast<size_t>(index)].text);
    move_to_edit_position();
}

void GantryTeach::output_switch(Switch& sw, int16_t number, bool pressed) {
    sw.pressed = pressed;
    io(number, pressed);
    notify();
}
void GantryTeach::SSRibbon2_Click(bool pressed) {
    if (!refused()) output_switch(SSRibbon2, io::kCupVacuum, pressed);
}
void GantryTeach::SSRibbon3_Click(bool pressed) {
    if (!refused()) output_switch(SSRibbon3, io::kCupBlowOff, pressed);
}
void GantryTeach::SSRibbon4_Click(bool pressed) {
    if (!refused()) output_switch(SSRibbon4, io::kSocketOpener, pressed);
}

void GantryTeach::marker_switch(Switch& sw, int16_t label_output, int16_t shuttle_output, bool pressed) {
    if (m.settings.InkMarkerInstalled) {
        io(label_output, pressed);
        sw.pressed = pressed;
    } else if (m.Mrunning.has_shuttle()) {
        io(shuttle_output, pressed);
        sw.pressed = pressed;
    } else {
        // With neither an ink marker nor a shuttle there is no output to switch, so the switch
        // springs back.
        sw.pressed = false;
    }
    notify();
}

void GantryTeach::SSRibbon6_Click(bool pressed) {
    if (!refused()) marker_switch(SSRibbon6, 71, 54, pressed);
}
void GantryTeach::SSRibbon7_Click(bool pressed) {
    if (!refused()) marker_switch(SSRibbon7, 72, 57, pressed);
}

void GantryTeach::SSRibbon5_Click(bool pressed) {
    if (!refused()) mark_position_switch(pressed);
}

void GantryTeach::mark_position_switch(bool pressed) {
    run_function(Function::mark_position, [&] {
        // If both are installed the label station is used, as in marker_switch.
        const bool label_station = m.settings.InkMarkerInstalled != 0;
        const bool shuttle = !label_station && m.Mrunning.has_shuttle() != 0;
        if (!label_station && !shuttle) {
            SSRibbon5.pressed = false;
        } else {
            // Blow-off goes off before the vacuum comes on, and 200 ms are given for the chip to
            // be gripped before anything moves with it.
            marker_switch(SSRibbon7, 72, 57, false);
            marker_switch(SSRibbon6, 71, 54, true);
            wait(200);
            if (m.core.program_ending()) return;
            if (label_station) {
                // The status decides how the place is drawn by the redraw at the end.
                if (m.label_area) m.label_area->Setstatus(1, pressed ? NOT_TESTED : PASS);
                io(70, pressed);
                SSRibbon5.pressed = pressed;
            } else {
                if (!m.shuttle) return;
                CLaserLoader& l = *m.shuttle;
                // -1 is the only answer taken as arrived. After any other the switch keeps its old
                // state, since the cup is not where the press would show it.
                if (teach::shuttle_moveto(l, pressed ? l.Cup2_MarkPosition() : l.Cup2_GetchipPosition()) != -1) return;
                SSRibbon5.pressed = pressed;
            }
        }
        wait(500);
        redraw(true, false);
    });
}

void GantryTeach::SSRibbonqx8_Click(bool pressed) {
    if (refused()) return;
    // The clamps are worked by the same methods of Mrunning that serve the run.
    if (pressed)
        m.Mrunning.clamp_trays_for_run();
    else
        m.Mrunning.release_trays_for_operator();
    SSRibbonqx8.pressed = pressed;
    notify();
}

// ---- Save, Help, Exit, crash corner and geometry fields ----

void GantryTeach::SSCommand3_Click(int index) {
    if (refused()) return;
    if (index == 1)
        m.ContextIDs.show_help_topic(80);
    else if (index == 0)
        save_position();
}

void GantryTeach::save_position() { save_position(selected_place(), edited()); }

void GantryTeach::save_position(const TaughtPlace& p, const TeachPosition& taught) {
    if (m.core.program_ending()) return;
    const std::string& name = p.name;
    const std::array<double, 5> values{taught.x, taught.y, taught.z_drop, taught.z_pick, taught.rotation};
    std::array<int32_t, 5> thousandths{};
    // All five values are converted before the question is asked or a record is set, so one number
    // out of range leaves the whole place as it was. The largest that fits is 2147483.647, which
    // becomes 2147483647.
    for (size_t k = 0; k < 5; ++k) {
        const std::optional<int32_t> v = to_int32(values[k] * 1000);
        if (!v) return refuse_number(numtext::plain(values[k]), kLowestPosition, kHighestPosition);
        thousandths[k] = *v;
    }
    const int16_t answer = ask(text(33) + "\r" + text(34), MB_STYLE_YES_NO, text(1) + "  Position: " + name);
    // A prompt open when the program is to end counts as unanswered.
    if ((answer != MB_YES && answer != MB_OK) || m.core.program_ending()) return;
    const auto& r = p.records;
    for (size_t k = 0; k < 5; ++k) m.PackageTable.set(r[k], thousandths[k]);
    m.package_files.write_package_file(m.CStdJob->Package());

    // Read back from the records, so that the deck object gets the position exactly as stored, to
    // the thousandth.
    const double x = m.PackageTable[r[0]] / 1000.0, y = m.PackageTable[r[1]] / 1000.0;
    int area = 0;
    // Inside this loop p is a row of kPlaces and hides the taught place of the same name; the
    // records were bound to r before it.
    for (const auto& p : kPlaces)
        if (name == p.name) area = p.area;
    CArray* single = nullptr;
    switch (area) {
        case TRAY_1:
        case TRAY_2:
        case TRAY_3:
        case TRAY_4: single = m.trays[static_cast<size_t>(area)].get(); break;
        case PRECISOR: single = m.precisor_area.get(); break;
        case VISION: single = m.vision_area.get(); break;
        case MARKER_1: single = m.shuttle_cups_area.get(); break;
        case TAPE_1: single = m.tape_area.get(); break;
        case MARKER_2: single = m.label_area.get(); break;
        default: break;
    }
    // Only the first chip's position is passed on; pitches and counts are set by the geometry
    // teach. A place that is not installed has no object and is saved in the records alone.
    if (single) {
        single->SetDevice1_X(x);
        single->SetDevice1_Y(y);
    } else if (areas::is_tube(area) && m.tubes[static_cast<size_t>(area)]) {
        m.tubes[static_cast<size_t>(area)]->SetChip1_X(x);
        m.tubes[static_cast<size_t>(area)]->SetChip1_Y(y);
    } else if (areas::is_site(area) && m.sites[static_cast<size_t>(area)]) {
        m.sites[static_cast<size_t>(area)]->SetDevice1_X(x);
        m.sites[static_cast<size_t>(area)]->SetDevice1_Y(y);
    }
    redraw(true, true);
}

void GantryTeach::SSCommand1_Click() {
    // While an automatic function runs the press only clears the flag, and the window stays open.
    // It takes another press, once the function has ended, to close it.
    if (AutoFuncRunning) {
        AutoFuncRunning = false;
        return;
    }
    // The window does not close under a function that runs.
    if (refused()) return;
    if (unload) unload();
}

void GantryTeach::crash_commit(Field& field, bool is_x) {
    if (refused() || !m.gantry) return;
    const double present = is_x ? m.gantry->CRASHX() : m.gantry->CRASHY();
    const std::string t(trim_blanks(field.text));
    // Only a whole number text counts; an empty or garbled field gets the present corner back.
    size_t used = 0;
    double v = 0;
    bool valid = !t.empty();
    if (valid) {
        try {
            // stod stops at the first character it cannot use and tells how far it came: "12ab"
            // gives 12 with 2 of 4 characters used, which the length check below turns down. It
            // throws on text without a number.
            v = std::stod(t, &used);
        } catch (const std::exception&) {
            valid = false;
        }
    }
    auto restore = [&] {
        field.text = numtext::plain(present);
        notify();
    };
    if (!valid || used != t.size() || !std::isfinite(v) || v < 0) return restore();
    // A number too large for a record gets a message with the allowed range, whereas garbled or
    // negative text is just replaced.
    const std::optional<int32_t> thousandths = cut_thousandths(v);
    if (!thousandths) {
        refuse_number(t, "0", kHighestPosition);
        return restore();
    }
    // Leaving the field without a change must not write the package file.
    if (v == present) return;
    if (is_x)
        m.gantry->CRASHX(v);
    else
        m.gantry->CRASHY(v);
    m.PackageTable.set(is_x ? rec::crash_x : rec::crash_y, *thousandths);
    // When the window is not active the corner is set in the gantry and the table, but the file is
    // left alone.
    if (is_active()) m.package_files.write_package_file(m.CStdJob->Package());
    redraw(false, false);
}

void GantryTeach::Text3_Commit() { crash_commit(Text3, true); }
void GantryTeach::Text4_Commit() { crash_commit(Text4, false); }

void GantryTeach::Text6_Change() {
    if (refused()) return;
    SSCommand4.caption = (trays_used() ? std::string("Chip ") : text(49)) + Text6.text;
    notify();
}

void GantryTeach::Text7_Change() {
    // In tube use the count goes into the record table with every change of the text; this line
    // writes no file.
    if (!refused() && m.setup.teach_label_index == kTube1Label && tubes_used())
        m.PackageTable.set(rec::tube_lane_chips, whole(num(Text7.text)));
}

void GantryTeach::Text8_Change() {
    if (refused()) return;
    SSCommand9.caption = "Chip " + Text8.text;
    notify();
}

// ---- Automatic height teach ----

void GantryTeach::SSCommand5_Click() {
    if (!refused()) teach_heights();
}

void GantryTeach::teach_heights() {
    // The place and its values are those of the start: the probe works there and saves there.
    const TaughtPlace taught = selected_place();
    const std::string& n = taught.name;
    // Everything but the vision and park places can be probed.
    const bool teachable = contains(n, "TRAY_") || contains(n, "TUBE_") || contains(n, "PROGRAMMER") ||
                           contains(n, "MARKER_") || n == "PRECISOR" || n == "TAPE_1";
    if (!teachable) return;
    run_function(Function::heights, [&] {
        TeachPosition values = edited();
        // Read before the probe starts, so both adjustments are those that stood in the fields at
        // the press.
        const double pick_adjust = num(Text5[1].text), drop_adjust = num(Text5[0].text);
        AutoFuncRunning = true;
        if (const std::optional<double> found = heights_.find_surface()) {
            values.z_pick = *found + pick_adjust;
            // With the surface at 1.200, a pick adjustment of 0.010 and a drop adjustment of
            // 0.030, pick-up is 1.210 and drop 1.230. At the marker places both use the pick
            // adjustment and come to 1.210.
            values.z_drop = *found + (contains(n, "MARKER_") ? pick_adjust : drop_adjust);
            // If the operator has moved on to another place, its fields are left alone; the save
            // below still goes to the place that was probed.
            if (still_selected(taught)) {
                edit_z_pick = values.z_pick;
                edit_z_drop = values.z_drop;
                Text2[0].text = fmt(edit_z_drop);
                Text2[1].text = fmt(edit_z_pick);
                notify();
            }
            save_position(taught, values);
        }
        AutoFuncRunning = false;
        notify();
    });
}

// One button both starts and stops a long run. A second press arrives while run() is still on the
// stack, finds running set and only calls stop, after which the first call finishes and puts the
// caption back. Both references must therefore outlive the run.
void GantryTeach::teach_run(Control& button, bool& running, int16_t question, int16_t done_caption,
                            const std::function<void()>& stop, const std::function<void()>& run) {
    // res_text: 1 397
    if (running) {
        // Looked at before refused(), which could otherwise turn away the very press that is to
        // end the run.
        stop();
        return;
    }
    if (refused()) return;
    if (ask(text(question), MB_STYLE_YES_NO, text(1)) != MB_YES) return;
    running = true;
    button.caption = text(397);
    notify();
    run();
    button.caption = text(done_caption);
    running = false;
    notify();
}

void GantryTeach::SSCommand12_Click() {
    // res_text: 504 560
    teach_run(
        SSCommand12, socket_teach_running_, 560, 504, [this] { socket_teach_stop = true; },
        [this] {
            run_function(Function::all_sockets, [&] {
                AutoFuncRunning = true;
                sockets_.teach_all(socket_teach_stop);
                // Cleared after the run, or the stop from this one would end the next at its
                // start.
                socket_teach_stop = false;
            });
        });
}

// ---- Vision X/Y teach ----

void GantryTeach::SSCommand6_Click() {
    if (!refused()) teach_xy_by_camera();
}

void GantryTeach::teach_xy_by_camera() {
    const TaughtPlace taught = selected_place();
    const std::string& n = taught.name;
    // The same places as for the height probe: all but vision and park.
    if (!(contains(n, "TUBE") || contains(n, "TRAY") || contains(n, "PROGRAMMER") || n == "PRECISOR" ||
          n == "MARKER_1" || n == "TAPE_1" || n == "MARKER_2"))
        return;
    run_function(Function::vision_xy, [&] {
        AutoFuncRunning = true;
        // No result means the teach was not carried through and ends without a message; a result
        // that did not pass is reported by vision_error.
        if (const std::optional<VisionOffsets> found = vision_.teach()) {
            if (found->passed()) {
                // The saved values of the place (the teach selects it afresh) and the offsets.
                TeachPosition values = saved_values(taught);
                // The camera gives offsets, not positions: a saved X of 12.340 with an offset of
                // 0.005 becomes 12.345. Unsaved jogging does not enter into it.
                values.rotation += found->r;
                values.x += found->x;
                values.y += found->y;
                if (still_selected(taught)) {
                    edit_rotation = values.rotation;
                    edit_x = values.x;
                    edit_y = values.y;
                    Text2[2].text = fmt(edit_rotation);
                    Text1[0].text = fmt(edit_x);
                    Text1[1].text = fmt(edit_y);
                    notify();
                }
                save_position(taught, values);
            } else {
                vision_error();
            }
        }
        AutoFuncRunning = false;
        notify();
    });
}

void GantryTeach::show_inspection(const VisionOffsets& found) {
    const auto thousandths = [](double v) { return numtext::plain(shown_thousandths(v)); };
    Label6[0].caption = "X:" + thousandths(found.x);
    Label6[1].caption = "Y:" + thousandths(found.y);
    Label6[2].caption = "R:" + thousandths(found.r);
    Label6[3].caption = found.result;
    notify();
}

void GantryTeach::vision_error() { ask(text(36), MB_STYLE_OK, text(1)); }

vbool GantryTeach::vision_correct_position() { return vision_correct(false); }
vbool GantryTeach::vision_correct_with_opener() { return vision_correct(true); }

vbool GantryTeach::vision_correct(bool with_opener) {
    // The texts are kept as they stand, because select_label in back() overwrites all five fields
    // with the saved values of the place.
    const std::array<std::string, 5> kept{Text1[0].text, Text1[1].text, Text2[2].text, Text2[0].text, Text2[1].text};
    const double rotation = num(Text2[2].text);
    // After the camera the gantry comes back to the edited place, as the operator left it.
    const auto back = [&] {
        select_label(m.setup.teach_label_index, 1);
        Text1[0].text = kept[0];
        Text1[1].text = kept[1];
        Text2[2].text = kept[2];
        Text2[0].text = kept[3];
        Text2[1].text = kept[4];
        // The restored X and Y are the target; 10 makes the move read those fields and stay at
        // travel height.
        edit_field = 10;
        move_to_edit_position();
    };
    const std::optional<VisionOffsets> found = vision_.correct(rotation, with_opener, back);
    if (!found) return VB_FALSE;
    SSRibbon1[0].pressed = false;
    SSRibbon2.pressed = false;
    // With the drop switch already released this raises the cup to travel height, whether or not
    // the inspection passed.
    cup_switch_click(0, false);

    if (!found->passed()) return VB_FALSE;
    // The offsets are added to the texts that back() has restored. Nothing is saved here: the
    // geometry teach goes on to measure from the corrected fields.
    edit_rotation = num(Text2[2].text) + found->r;
    edit_x = num(Text1[0].text) + found->x;
    edit_y = num(Text1[1].text) + found->y;
    Text2[2].text = fmt(edit_rotation);
    Text1[0].text = fmt(edit_x);
    Text1[1].text = fmt(edit_y);
    notify();
    return VB_TRUE;
}

void GantryTeach::SSCommand16_Click() {
    if (refused()) return;
    run_function(Function::go_to_vision, [&] {
        SSCommand16.enabled = false;
        notify();
        // Only with a chip on the cup, read as 0, does the gantry go to the camera; without one it
        // stays where it is and just the window opens.
        if (m.Mglobals.sensor_cup_vacuum() == 0) {
            cup_switch_click(1, false);
            io(io::kSocketOpener, false);
            wait(100);
            select_label(kVisionLabel, 1);
            wait(100);
            cup_switch_click(0, true);
            wait(100);
        }
        m.event_log.log_event(m.clock.now(), m.core.run_number, caption + ":" + SSCommand16.caption, "OK");
        // The waits above can last until the program is to end, so this is asked again before a
        // new window opens.
        if (show_vision_window && !m.core.program_ending()) show_vision_window();
        SSCommand16.enabled = true;
        notify();
    });
}

// ---- Travel times ----

void GantryTeach::SSCommand11_Click() {
    // res_text: 502 503
    teach_run(
        SSCommand11, travel_running_, 502, 503, [this] { AutoFuncRunning = false; },
        [this] { run_function(Function::travel_times, [&] { travel_.measure_all(); }); });
}

// ---- Geometry ----

int16_t GantryTeach::pitch(double delta, double n, int16_t fallback) {
    // The distance spans n chips and so n - 1 gaps. It comes in thousandths and the pitch is in
    // ten-thousandths: 4500 over 10 chips gives 4500 * 10 / 9 = 5000, half an inch. One chip or no
    // distance says nothing about a pitch, and the fallback is used.
    if (delta == 0 || n <= 1) return fallback;
    return static_cast<int16_t>(std::clamp<int32_t>(whole(std::fabs(delta) * 10 / (n - 1)), INT16_MIN, INT16_MAX));
}

std::optional<int16_t> GantryTeach::typed_count(const Field& field) {
    // The operator has been told when this comes back empty, so callers just return.
    const std::optional<int16_t> n = to_count16(num(field.text));
    if (!n) refuse_number(std::string(trim_blanks(field.text)), "0", "32767");
    return n;
}

void GantryTeach::refuse_number(const std::string& typed, const std::string& lowest, const std::string& highest) {
    ask(m.MWzAdds.res_text(3801, {typed, lowest, highest}), MB_STYLE_OK, text(1));
}

// True when a new size must not be taken over, with the reason already shown. A tray whose size
// stays the same is passed over, chips or not, so the geometry can be taught again without
// emptying it.
bool GantryTeach::tray_size_refused(int first, int last, int16_t rows, int16_t columns) {
    for (int k = first; k <= last; ++k) {
        const auto& tray = m.trays[static_cast<size_t>(k)];
        // Tray 3 of variant B keeps its fixed size.
        const bool fixed = k == 3 && !variant_a();
        if (!tray || fixed || (tray->rows() == rows && tray->columns() == columns)) continue;
        // A lot kept off the deck also forbids the change, even when the tray itself looks empty.
        if (m.durable_lot.lot_kept_off_deck()) {
            ask(text(3823), MB_STYLE_OK, text(1));
            return true;
        }
        if (tray->holds_chip()) {
            ask(m.MWzAdds.res_text(3824,
                                   {std::to_string(k), std::to_string(tray->rows()), std::to_string(tray->columns())}),
                MB_STYLE_OK, text(1));
            return true;
        }
    }
    return false;
}

bool GantryTeach::set_tray_counts_from_fields() {
    const std::optional<int16_t> x = typed_count(Text6);
    // The second field is read only if the first was good, so that one press brings one message at
    // most.
    const std::optional<int16_t> y = x ? typed_count(Text7) : std::nullopt;
    if (!y) return false;
    // Asked before either record is set, so a refusal leaves both counts as they were.
    if (tray_size_refused(1, 3, *x, *y)) return false;
    m.PackageTable.set(variant_a() ? rec::tray_rows : rec::tray_columns, *x);
    m.PackageTable.set(variant_a() ? rec::tray_columns : rec::tray_rows, *y);
    return true;
}

void GantryTeach::changenewpackage() {
    if (m.setup.changenewpackage)
        m.setup.changenewpackage();
    else
        m.note_not_built("Fsetup::changenewpackage");
}

// The position goes through the text fields, since move_to_edit_position reads it from there. It
// is thus rounded to three decimals.
void GantryTeach::go_to(double x, double y) {
    edit_field = 10;
    Text1[0].text = fmt(x);
    Text1[1].text = fmt(y);
    notify();
    move_to_edit_position();
}

// First step of the geometry teach: sends the gantry to where the chip or lane numbered by Text6
// should be by the present geometry. SSCommand8 then measures from wherever the operator has
// brought it.
void GantryTeach::SSCommand4_Click() {
    if (refused()) return;
    const int16_t label = m.setup.teach_label_index;
    std::optional<int16_t> n;
    if (label == kTray1Label || label == kTube1Label) {
        n = typed_count(Text6);
        if (!n) return;
    }
    SSCommand3[0].enabled = false;
    // Start from the edited position, so that without a tray or tube object the gantry stays where
    // it is.
    double x = edit_x, y = edit_y;
    if (label == kTube1Label) {
        m.PackageTable.set(rec::tube_lanes, *n);
        if (m.tubes[TUBE_1]) m.tubes[TUBE_1]->get_coordinates(*n, x, y);
    } else if (label == kTray1Label) {
        if (!set_tray_counts_from_fields()) return;
        if (m.trays[1]) m.trays[1]->get_coordinates(*n, x, y);
    }
    go_to(x, y);
    SSCommand8.enabled = true;
    notify();
}

void GantryTeach::SSCommand8_Click() {
    if (refused()) return;
    run_function(Function::geometry, [&] {
        if (m.settings.VisionSystem == "COGNEX") vision_correct_position();
        const int16_t label = m.setup.teach_label_index;
        auto& t = m.PackageTable;
        const double n6 = num(Text6.text), n7 = num(Text7.text);
        if (label == kTray1Label || label == kTube1Label) {
            // Both counts are checked here, which is why the to_count16 results further down can
            // be used without another test.
            if (!typed_count(Text6) || !typed_count(Text7)) return;
        }
        if (label == kTube1Label) {
            const int16_t lanes = *to_count16(n6);
            t.set(rec::tube_lanes, lanes);
            for (int a = TUBE_1; a <= TUBE_4; ++a)
                if (auto& tube = m.tubes[static_cast<size_t>(a)]; tube && tube->GetTType() == 1) tube->SetXRows(lanes);
            // The last position must be read before select_label, which puts the saved position of
            // the first chip into the same fields. The difference of the two is the span over all
            // chips.
            const double last_x = num(Text1[0].text) * 1000, last_y = num(Text1[1].text) * 1000;
            select_label(kTube1Label, 1);
            const double dx = last_x - num(Text1[0].text) * 1000, dy = last_y - num(Text1[1].text) * 1000;
            t.set(rec::tube_lane_pitch, pitch(dx, n6, 400));
            // Half the pitch, turned from ten-thousandths into thousandths: a pitch of 2000, or
            // 0.2 inch, gives 100, or 0.1 inch.
            t.set(rec::device_size_x, whole(t[rec::tube_lane_pitch] / 20.0));
            m.core.device_size_x = t[rec::device_size_x] / 1000.0;
            // The chip pitch within a lane has no record set here, so it is worked out in place:
            // 1500 over 4 chips is 1500 * 10 / 3 = 5000, and divided by 20 it gives 250.
            t.set(rec::device_size_y, (dy == 0 || n7 <= 1) ? 400 : whole(std::fabs(dy) * 10 / (n7 - 1) / 20));
            m.core.device_size_y = t[rec::device_size_y] / 1000.0;
            for (int a = TUBE_1; a <= TUBE_4; ++a)
                if (auto& tube = m.tubes[static_cast<size_t>(a)]) {
                    tube->SetHalfChipWidth(m.core.device_size_x / 2);
                    tube->SetHalfChipHieght(m.core.device_size_y / 2);
                }
            t.set(rec::tube_lane_chips, whole(n7));
        } else if (label == kTray1Label) {
            if (!set_tray_counts_from_fields()) return;
            for (int k = 1; k <= 3; ++k) {
                auto& tray = m.trays[static_cast<size_t>(k)];
                if (!tray) continue;
                const bool fixed = k == 3 && !variant_a();
                // Tray 3 outside variant A stays at 6 by 3 whatever is typed, in line with
                // tray_size_refused, which leaves it out.
                tray->SetArrayRows(fixed ? int16_t{6} : *to_count16(n6));
                tray->SetArrayCols(fixed ? int16_t{3} : *to_count16(n7));
            }
            const double last_x = num(Text1[0].text) * 1000, last_y = num(Text1[1].text) * 1000;
            select_label(kTray1Label, 1);
            const double dx = last_x - num(Text1[0].text) * 1000, dy = last_y - num(Text1[1].text) * 1000;
            // In variant A the distance along deck X gives the X pitch. In the others the tray's
            // axes lie crosswise to the deck, so it gives the Y pitch, and the fallback is 400
            // instead of 500.
            if (variant_a()) {
                t.set(rec::tray_pitch_x, pitch(dx, n6, 500));
                t.set(rec::tray_pitch_y, pitch(dy, n7, 500));
            } else {
                t.set(rec::tray_pitch_y, pitch(dx, n6, 400));
                t.set(rec::tray_pitch_x, pitch(dy, n7, 400));
            }
            t.set(rec::device_size_x, whole(t[rec::tray_pitch_x] / 20.0));
            t.set(rec::device_size_y, whole(t[rec::tray_pitch_y] / 20.0));
            m.core.device_size_x = t[rec::device_size_x] / 1000.0;
            m.core.device_size_y = t[rec::device_size_y] / 1000.0;
            const double px = t[rec::tray_pitch_x] / 10000.0, py = t[rec::tray_pitch_y] / 10000.0;
            const double hw = m.core.device_size_x / 2, hh = m.core.device_size_y / 2;
            for (int k = 1; k <= 3; ++k) {
                auto& tray = m.trays[static_cast<size_t>(k)];
                if (!tray) continue;
                // The tray objects want distances along the deck, so outside variant A the record
                // values are swapped back. Half sizes follow the same rule.
                tray->SetDeviceXDistance(variant_a() ? px : py);
                tray->SetDeviceYDistance(variant_a() ? py : px);
                tray->SetHalfDeviceWidth(variant_a() ? hw : hh);
                tray->SetHalfDeviceHieght(variant_a() ? hh : hw);
            }
        } else {
            return;
        }
        SSCommand3[0].enabled = true;
        save_position();
        SSCommand3[0].enabled = false;
        // The deck rebuilt for the new geometry keeps its chips where they are.
        m.Morvel.save_machine_image();
        // The image has to be saved before this call and is loaded after it only if the rebuilt
        // deck waits for one.
        changenewpackage();
        if (m.durable_lot.deck_waits_for_load()) m.Morvel.load_machine_image(VB_TRUE);
        redraw(true, true);
    });
}

bool GantryTeach::set_tray4_counts_from_fields() {
    const std::optional<int16_t> x = typed_count(Text8);
    const std::optional<int16_t> y = x ? typed_count(Text9) : std::nullopt;
    // Refused before a record is touched, as for trays 1 to 3.
    if (!y || tray_size_refused(4, 4, *x, *y)) return false;
    m.PackageTable.set(rec::tray4_rows, *x);
    m.PackageTable.set(rec::tray4_columns, *y);
    if (m.trays[4]) {
        // Tray 4 takes its new size at once, whereas trays 1 to 3 get theirs only in
        // SSCommand8_Click.
        m.trays[4]->SetArrayRows(*x);
        m.trays[4]->SetArrayCols(*y);
    }
    return true;
}

void GantryTeach::SSCommand9_Click() {
    if (refused() || !set_tray4_counts_from_fields()) return;
    SSCommand3[0].enabled = false;
    double x = edit_x, y = edit_y;
    // The number of rows is used as the chip number, matching the caption of the button.
    if (m.trays[4]) m.trays[4]->get_coordinates(m.PackageTable[rec::tray4_rows], x, y);
    go_to(x, y);
    SSCommand10.enabled = true;
    notify();
}

void GantryTeach::SSCommand10_Click() {
    // The counts are taken from the fields again, as they may have been edited since SSCommand9
    // was pressed.
    if (refused() || !set_tray4_counts_from_fields()) return;
    run_function(Function::geometry, [&] {
        if (m.settings.VisionSystem == "COGNEX") vision_correct_position();
        auto& t = m.PackageTable;
        // Read before select_label brings back the first chip's position, as in SSCommand8_Click.
        const double last_x = num(Text1[0].text) * 1000, last_y = num(Text1[1].text) * 1000;
        select_label(kTray4Label, 1);
        const double dx = last_x - num(Text1[0].text) * 1000, dy = last_y - num(Text1[1].text) * 1000;
        t.set(rec::tray4_pitch_x, pitch(dx, num(Text8.text), 500));
        t.set(rec::tray4_pitch_y, pitch(dy, num(Text9.text), 500));
        if (auto& tray = m.trays[4]) {
            tray->SetDeviceXDistance(t[rec::tray4_pitch_x] / 10000.0);
            tray->SetDeviceYDistance(t[rec::tray4_pitch_y] / 10000.0);
            // A quarter of the pitch, that is half a chip taken as half a pitch wide: 5000 gives a
            // distance of 0.5 and a half width of 0.125 inch.
            tray->SetHalfDeviceWidth(t[rec::tray4_pitch_x] / 40000.0);
            tray->SetHalfDeviceHieght(t[rec::tray4_pitch_y] / 40000.0);
        }
        SSCommand3[0].enabled = true;
        save_position();
        SSCommand3[0].enabled = false;
        m.Morvel.save_machine_image();
        changenewpackage();
        if (m.durable_lot.deck_waits_for_load()) m.Morvel.load_machine_image(VB_TRUE);
        redraw(true, true);
    });
}

void GantryTeach::SSCommand15_Click(int index) {
    if (refused()) return;
    const int s = areas::programmer_of(selected_site_area);
    const auto pitches = rec::flash_site_pitches(s);
    // Socket pitches exist only for four-socket sites 1 to 12.
    if (!pitches || !m.settings.flash_sites[static_cast<size_t>(s)]) {
        m.MWzAdds.message_box(m.MWzAdds.res_text(3803), MB_STYLE_OK, text(1));
        return;
    }
    auto& site = m.sites[static_cast<size_t>(selected_site_area)];
    // Button 0 goes to socket 4 and turns on button 1, which measures from there back to socket 1.
    // Saving is off in between.
    if (index == 0) {
        SSCommand3[0].enabled = false;
        double x = edit_x, y = edit_y;
        if (site) site->get_coordinates(4, x, y);
        go_to(x, y);
        SSCommand15[1].enabled = true;
        notify();
        return;
    }
    if (index != 1) return;
    run_function(Function::geometry, [&] {
        SSCommand15[1].enabled = false;
        notify();
        if (m.settings.VisionSystem == "COGNEX") vision_correct_with_opener();
        // Socket 4 is read first, since selecting the site's label replaces the fields with the
        // saved position of socket 1.
        const double x4 = num(Text1[0].text), y4 = num(Text1[1].text);
        select_label(kSiteLabels[static_cast<size_t>(s)], 1);
        const double x1 = num(Text1[0].text), y1 = num(Text1[1].text);
        // The two pitch records of a site change roles with the variant, like those of the trays.
        const int x_record = variant_a() ? pitches->first : pitches->second;
        const int y_record = variant_a() ? pitches->second : pitches->first;
        if (x4 != x1) {
            // Sockets 1 and 4 are three gaps apart: 1.5 inches gives 1.5 * 1000 * 10 / 3 = 5000,
            // or 0.5 inch. X is stored without its sign, while Y keeps it, so a row that falls
            // away is told from one that rises. Without a distance in X both records stay.
            m.PackageTable.set(x_record, whole(std::fabs(x4 - x1) * 1000 * 10 / 3));
            m.PackageTable.set(y_record, whole((y4 - y1) * 1000 * 10 / 3));
        }
        SSCommand3[0].enabled = true;
        save_position();
        // save_position returns nothing, so the answer of the last prompt is looked up. On
        // anything but Yes the package file is read back, which takes the pitches just set out of
        // the table.
        if (m.core.message_box_answer == MB_YES) {
            if (site) {
                site->SetDeviceXDistance(m.PackageTable[x_record] / 10000.0);
                site->SetDeviceYDistance(m.PackageTable[y_record] / 10000.0);
            }
        } else {
            m.package_files.read_package_file(m.CStdJob->Package());
        }
        redraw(true, true);
    });
}

void GantryTeach::SSCommand7_Click() {
    // In the order of the entries that load() puts into Combo3[0]; the entry "LASER" stands for
    // MARKER_1. A change to one list needs the same change in the other.
    static constexpr std::array<int, 10> kAreas{TRAY_1, TRAY_2, TRAY_3, TRAY_4,   TUBE_1,
                                                TUBE_2, TUBE_3, TUBE_4, MARKER_1, TAPE_1};
    const int item = Combo3[0].selected;
    if (refused() || item < 0 || item >= static_cast<int>(kAreas.size())) return;
    const int area = kAreas[static_cast<size_t>(item)];
    // List entries count from 0, chips from 1.
    int n = Combo3[1].selected + 1;
    double x = edit_x, y = edit_y;
    if (areas::is_tube(area)) {
        // A number beyond the last lane goes to lane 1, while on tray 4 below it goes to the last
        // chip. The tape has one pocket to go to, and the shuttle two cups.
        if (n > m.PackageTable[rec::tube_lanes]) n = 1;
        if (m.tubes[static_cast<size_t>(area)]) m.tubes[static_cast<size_t>(area)]->get_coordinates(n, x, y);
    } else {
        CArray* a = areas::is_tray(area) ? m.trays[static_cast<size_t>(area)].get()
                    : area == MARKER_1   ? m.shuttle_cups_area.get()
                                         : m.tape_area.get();
        if (area == TRAY_4 && a && n > a->TotalDevice()) n = a->TotalDevice();
        if (area == TAPE_1) n = 1;
        if (area == MARKER_1 && n > 2) n = 1;
        if (a) a->get_coordinates(n, x, y);
    }
    go_to(x, y);
}

// ---- Mark position test ----

void GantryTeach::SSCommand41_Click() {
    const bool label_station = m.settings.InkMarkerInstalled != 0;
    const bool shuttle = m.Mrunning.has_shuttle() != 0;
    if (refused() || !mark_.station_at_rest() || !mark_.ready()) return;
    run_function(Function::mark_test, [&] {
        // The gantry goes to the park place before the station starts to move.
        select_label(kParkLabel, 1);
        // Has to follow select_label, which goes back to the first tab for the park place when
        // trays or tubes are in use. The switch at the end is repeated for the same reason.
        switch_tab(2);
        const bool kept = AutoFuncRunning;
        // Lets the exit button break off the test; the earlier value is put back at the end.
        AutoFuncRunning = true;
        if (label_station) {
            mark_.on_label_station();
            redraw(false, false);
            select_label(kLabelStationLabel, 1);
        } else if (shuttle && m.shuttle) {
            mark_.on_shuttle();
            redraw(false, false);
            select_label(kShuttleLabel, 1);
        }
        AutoFuncRunning = kept;
        switch_tab(2);
        notify();
    });
}
