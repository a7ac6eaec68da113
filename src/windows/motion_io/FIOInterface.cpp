/*
 * Builds and runs the window for watching machine states and working switches by hand. The
 * constructor makes the controls first and connects them afterwards; the first show event then
 * runs load(), which fills texts, positions and settings from the panel and starts a 50 ms timer.
 * Operator actions go from a control's signal to the panel, and changed states come back through
 * the panel's refreshed callback into show_states(). The flags loaded_, exiting_ and busy_ tie the
 * handlers together: they decide whether load() runs, whether a close is accepted and whether the
 * timer may pump. Leaving goes through exit_click(), and the destructor unloads a window that was
 * not left that way.
 */
#include "windows/motion_io/FIOInterface.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <initializer_list>

#include "windows/core/ControlHelpers.h"
#include "windows/core/FunctionHold.h"
#include "machine/Machine.h"
#include "windows/core/QtHelpEngine.h"

namespace {

using controls::px;
using controls::q;
// Sizes of switches and captions are already in pixels and go into the geometry as they stand.
// Positions and the grid sizes below are in twips and must pass through px() first.
constexpr int kRibbonWidth = 60;
constexpr int kRibbonHeight = 26;
constexpr int kNarrowCaption = 66;  // between switches that stand close together
constexpr int kCaptionHeight = 16;
// Rounded to whole twips as the grid sizes its cells.
constexpr int kGridWidth = 3150;
constexpr int kGridHeight = 5205;
// Adding 2 before dividing by 5 rounds to the nearest twip: 3152 / 5 gives 630, a fifth of the
// width.
constexpr int kStateColumn = (kGridWidth + 2) / 5;
// The remainder and not a rounding of its own, so both columns add up to the grid's width: 3150 -
// 630 = 2520.
constexpr int kCaptionColumn = kGridWidth - kStateColumn;
// Adding half the divisor rounds the row height to the nearest twip instead of cutting it off.
constexpr int kGridRow = (kGridHeight + IoPanel::kGridRows / 2) / IoPanel::kGridRows;

}  // namespace

// The object name matters beyond the look of the tree, since controls can be looked up by it. The
// button must be checkable even when it does not toggle, because the handlers set its position
// with setChecked().
Ribbon::Ribbon(QWidget* parent, const char* name, bool toggles) : QPushButton(parent), toggles_(toggles) {
    setObjectName(name);
    setCheckable(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and then Enter could press
    // the focused one and switch an output.
    setAutoDefault(false);
    // The switch can be reached with the Tab key, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
}

// Qt calls this during a click, before released and clicked are sent. A toggling switch has
// therefore already changed when its clicked handler runs; for the others nothing happens here and
// their press and release handlers decide the position.
void Ribbon::nextCheckState() {
    if (toggles_) QPushButton::nextCheckState();
}

// The position is relative to the parent, so a switch in a frame moves with that frame. The parent
// also owns the new switch.
Ribbon* FIOInterface::ribbon(QWidget* parent, const char* name, int x_twips, int y_twips, bool toggles) {
    auto* r = new Ribbon(parent, name, toggles);
    r->setGeometry(px(x_twips), px(y_twips), kRibbonWidth, kRibbonHeight);
    return r;
}

// Centres the caption over a switch that already has its geometry. For a switch 60 pixels wide at
// x the centre is x + 29, so a 76 pixel caption starts at x - 9. It is 32 pixels high and starts
// 34 above the switch, which leaves a gap of 2.
QLabel* FIOInterface::caption(QWidget* parent, const char* name, const QString& text, const Ribbon* over, int width) {
    const QRect r = over->geometry();
    // Room for two short lines, so that a long caption wraps instead of reaching its neighbour.
    auto* l = controls::label(
        parent, name, QRect(r.center().x() - width / 2, r.top() - 2 * kCaptionHeight - 2, width, 2 * kCaptionHeight),
        text);
    QFont small = l->font();
    small.setPointSizeF(8);
    l->setFont(small);
    l->setWordWrap(true);
    // Aligned to the bottom, so a caption of one line sits next to its switch and not a line above
    // it.
    l->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    return l;
}

// The window flags ask for a title bar without a close button. The panel is declared before m and
// so is built first; it has to take the parameter, because the reference m is not bound yet at
// that point.
FIOInterface::FIOInterface(Machine& machine, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), panel(machine), m(machine) {
    setObjectName("FIOInterface");
    setWindowTitle("I/O INTERFACE");
    setFixedSize(px(8355), px(5550));
    move(px(1245), px(2025));

    create_grid();
    const std::array<QWidget*, 4> tabs = create_tabs();
    create_cup_tab(tabs[0]);
    create_tray_tab(tabs[1]);
    create_lamp_tab(tabs[2]);
    create_label_tab(tabs[3]);
    create_buttons();
    // Must follow the tab steps, which fill outputs_; a switch added to the list later would get
    // no handler.
    for (const OutputSwitch& o : outputs_) connect_output(o.ribbon, o.output);
    connect_switches();
    connect_controls();
}

// The grid of the inputs' and outputs' states.
void FIOInterface::create_grid() {
    SSFrame1 = controls::group_box(this, "SSFrame1", QRect(px(120), 0, px(3270), px(5505)));
    Grid1 = new QTableWidget(IoPanel::kGridRows, 2, SSFrame1);
    Grid1->setObjectName("Grid1");
    Grid1->setGeometry(px(120), px(240), px(kGridWidth), px(kGridHeight));
    Grid1->horizontalHeader()->hide();
    Grid1->verticalHeader()->hide();
    Grid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionMode(QAbstractItemView::NoSelection);
    Grid1->setFocusPolicy(Qt::NoFocus);
    // Each cell gets its item here, because load() and show_states() use item() without a null
    // check.
    for (int r = 0; r < IoPanel::kGridRows; ++r)
        for (int c = 0; c < 2; ++c) Grid1->setItem(r, c, new QTableWidgetItem);
}

// The four tabs of the switches, their pages empty.
std::array<QWidget*, 4> FIOInterface::create_tabs() {
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    SSTab1->setGeometry(px(3435), px(150), px(4755), px(3930));
    std::array<QWidget*, 4> tabs{};
    for (int i = 0; i < 4; ++i) {
        // The pages start without a parent; addTab() below hands them to the tab widget, which
        // then owns them.
        tabs[static_cast<size_t>(i)] = new QWidget;
        tabs[static_cast<size_t>(i)]->setObjectName(QString("SSTab1(%1)").arg(i));
    }
    // The order fixes the tab indexes that load() uses for its captions, with the marker station
    // at 3.
    SSTab1->addTab(tabs[0], "Cup, Tubes");
    SSTab1->addTab(tabs[1], "Trays,Tape");
    SSTab1->addTab(tabs[2], "Lamps");
    SSTab1->addTab(tabs[3], "Label");
    return tabs;
}

// Tab 0: the pick-up cup and the tube vibrators.
void FIOInterface::create_cup_tab(QWidget* page) {
    SSFrame2 = controls::group_box(page, "SSFrame2", QRect(4, 4, 305, 92));
    auto* opener = ribbon(SSFrame2, "SSRibbon6", 600, 750);
    auto* vacuum = ribbon(SSFrame2, "SSRibbon1", 1880, 750);
    auto* blow_off = ribbon(SSFrame2, "SSRibbon2", 3120, 750);
    caption(SSFrame2, "Label2(0)", "", opener);
    caption(SSFrame2, "Label2(1)", "", vacuum);
    caption(SSFrame2, "Label2(2)", "", blow_off);
    SSFrame5 = controls::group_box(page, "SSFrame5", QRect(4, 100, 305, 130));
    static constexpr const char* kFeederNames[] = {"", "SSRibbon10", "SSRibbon11", "SSRibbon12", "SSRibbon20"};
    static constexpr const char* kFeederLabels[] = {"", "Label2(9)", "Label2(10)", "Label2(11)", "Label2(14)"};
    static constexpr int kFeederX[] = {0, 120, 1196, 2263, 3360};
    // Feeders count from 1, so entry 0 of the name and position tables and of both member arrays
    // is only a filler.
    for (size_t f = 1; f <= 4; ++f) {
        feeders_[f] = ribbon(SSFrame5, kFeederNames[f], kFeederX[f], 705);
        feeder_labels_[f] = caption(SSFrame5, kFeederLabels[f], "", feeders_[f], kNarrowCaption);
    }
    Slider1 = new QSlider(Qt::Horizontal, SSFrame5);
    Slider1->setObjectName("Slider1");
    Slider1->setGeometry(px(1515), px(1125), px(2625), px(450));
    Slider1->setRange(0, IoPanel::kPickupSliderMax);
    Slider1->setTickPosition(QSlider::TicksBelow);
    Slider1->setTickInterval(5);
    // The label ends two pixels before the slider's left edge and Label6 starts two pixels after
    // its right edge, so the two texts mark the ends of the range.
    Label5 =
        controls::label(SSFrame5, "Label5", QRect(2, px(1125) + 6, px(1515) - 4, kCaptionHeight), "pickup-delay  0s");
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label6 = controls::label(SSFrame5, "Label6", QRect(px(1515 + 2625) + 2, px(1125) + 6, 24, kCaptionHeight), "4s");
    // One list serves two uses: the constructor connects each entry to its output, and load()
    // reads the opening positions from it. The feeders run 91, 92, 93 and then 95, so the number
    // cannot be had by adding the feeder to 90 throughout.
    outputs_.insert(outputs_.end(), {{opener, 50},
                                     {vacuum, 51},
                                     {blow_off, 52},
                                     {feeders_[1], 91},
                                     {feeders_[2], 92},
                                     {feeders_[3], 93},
                                     {feeders_[4], 95}});
}

// Tab 1: tray loader, tray unloader and the tape advance.
void FIOInterface::create_tray_tab(QWidget* page) {
    SSFrame6 = controls::group_box(page, "SSFrame6", QRect(4, 4, 305, 90));
    auto* singulate = ribbon(SSFrame6, "SSRibbon15", 120, 840);
    auto* transfer = ribbon(SSFrame6, "SSRibbon16", 1320, 840);
    auto* tray_stop = ribbon(SSFrame6, "SSRibbon14", 2424, 840);
    auto* loader_clamp = ribbon(SSFrame6, "SSRibbon13", 3600, 840);
    caption(SSFrame6, "Label4(3)", "", singulate);
    caption(SSFrame6, "Label4(2)", "", transfer);
    caption(SSFrame6, "Label4(5)", "", tray_stop);
    caption(SSFrame6, "Label4(4)", "", loader_clamp);
    SSFrame4 = controls::group_box(page, "SSFrame4", QRect(4, 98, 305, 82));
    auto* unloader_clamp = ribbon(SSFrame4, "SSRibbon7", 150, 750);
    auto* unloader_singulate = ribbon(SSFrame4, "SSRibbon8", 1155, 750);
    auto* tray_holder = ribbon(SSFrame4, "SSRibbon17", 2160, 750);
    caption(SSFrame4, "Label2(6)", "", unloader_clamp, kNarrowCaption);
    caption(SSFrame4, "Label4(0)", "", unloader_singulate, kNarrowCaption);
    caption(SSFrame4, "Label2(12)", "", tray_holder, kNarrowCaption);
    // Does not toggle and stays out of outputs_: its output follows press and release, which
    // connect_switches() handles, and not a click.
    tape_advance_ = ribbon(page, "SSRibbon21", 3600, 3000, false);
    caption(page, "Label2(15)", "", tape_advance_);
    // The output numbers do not follow the order on the tab: the holder has 65 and the unloader's
    // singulator 66.
    outputs_.insert(outputs_.end(), {{singulate, 60},
                                     {transfer, 61},
                                     {tray_stop, 62},
                                     {loader_clamp, 63},
                                     {unloader_clamp, 64},
                                     {unloader_singulate, 66},
                                     {tray_holder, 65}});
}

// Tab 2: tower lamp, beeper and lights.
void FIOInterface::create_lamp_tab(QWidget* page) {
    SSFrame3 = controls::group_box(page, "SSFrame3", QRect(4, 4, 305, 226));
    // The tower lamps, Lamps OFF and the beeper are made without toggling, as their press handlers
    // set the position. The two lights toggle and report their new position with the click.
    red_ = ribbon(SSFrame3, "SSRibbon3", 330, 435, false);
    green_ = ribbon(SSFrame3, "SSRibbon4", 1920, 435, false);
    yellow_ = ribbon(SSFrame3, "SSRibbon5", 3360, 435, false);
    lamps_off_ = ribbon(SSFrame3, "SSRibbon18", 330, 1875, false);
    gantry_light_ = ribbon(SSFrame3, "SSRibbon9", 1845, 1875);
    vision_light_ = ribbon(SSFrame3, "SSRibbon19", 3300, 1875);
    beeper_ = ribbon(SSFrame3, "SSRibbon26", 345, 2610, false);
    caption(SSFrame3, "Label2(3)", "", red_);
    caption(SSFrame3, "Label2(4)", "", green_);
    caption(SSFrame3, "Label2(5)", "", yellow_);
    caption(SSFrame3, "Label2(13)", "", lamps_off_);
    caption(SSFrame3, "Label2(8)", "", gantry_light_);
    caption(SSFrame3, "Label2(7)", "", vision_light_);
    caption(SSFrame3, "Label1", "", beeper_);
}

// Tab 3: the marker station.
void FIOInterface::create_label_tab(QWidget* page) {
    Frame1 = controls::group_box(page, "Frame1", QRect(4, 4, 305, 190));
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName("Text1");
    Text1->setGeometry(px(210), px(285), 50, 22);
    Label3 = controls::label(Frame1, "Label3", QRect(px(210) + 56, px(285) + 3, 220, kCaptionHeight));
    // The index is the IoPanel::CupSwitch value, so the order here must match that enumeration,
    // whatever the numbers in the object names. Entries 0 to 2 form the upper row and 3 to 5 the
    // lower one.
    cups_[0] = ribbon(Frame1, "SSRibbon22", 315, 990);
    cups_[1] = ribbon(Frame1, "SSRibbon23", 1440, 990);
    cups_[2] = ribbon(Frame1, "SSRibbon24", 2625, 990);
    cups_[3] = ribbon(Frame1, "SSRibbon27", 315, 1470);
    cups_[4] = ribbon(Frame1, "SSRibbon25", 1440, 1470);
    cups_[5] = ribbon(Frame1, "SSRibbon28", 2610, 1470);
    // Only the upper row gets captions; the lower row stands in the same columns and shares them.
    caption(Frame1, "Label2(16)", "", cups_[0]);
    caption(Frame1, "Label2(17)", "", cups_[1]);
    caption(Frame1, "Label2(18)", "", cups_[2]);
    cup_row_labels_[0] =
        controls::label(Frame1, "Label7", QRect(px(2625) + kRibbonWidth + 8, px(990) + 5, 50, kCaptionHeight), "cup 2");
    cup_row_labels_[1] = controls::label(Frame1, "Label8",
                                         QRect(px(2625) + kRibbonWidth + 8, px(1470) + 5, 50, kCaptionHeight), "cup 1");
    Slider2 = new QSlider(Qt::Horizontal, Frame1);
    Slider2->setObjectName("Slider2");
    Slider2->setGeometry(px(1095), px(1920), px(2415), px(255) + 4);
    Slider2->setRange(0, IoPanel::kLabelSliderMax);
    Label9 = controls::label(Frame1, "Label9", QRect(4, px(1920), px(1095) - 8, kCaptionHeight), "Label Time");
    SSCommand2 = new QPushButton("apply label", page);
    SSCommand2->setObjectName("SSCommand2");
    SSCommand2->setAutoDefault(false);
    SSCommand2->setGeometry(px(1560), px(3000), 100, 30);
}

// The safety box, Help and Exit.
void FIOInterface::create_buttons() {
    SSCheck7 = new QCheckBox(this);
    SSCheck7->setObjectName("SSCheck7");
    SSCheck7->setGeometry(px(3480), px(4560), px(2205), px(390));
    SSCommand8 = new QPushButton("&Help", this);
    SSCommand8->setObjectName("SSCommand8");
    SSCommand8->setGeometry(px(5880), px(4200), px(1095), px(870));
    SSCommand8->setAutoDefault(false);
    SSCommand1 = new QPushButton("E&xit", this);
    SSCommand1->setObjectName("SSCommand1");
    SSCommand1->setGeometry(px(7080), px(4200), px(1095), px(870));
    SSCommand1->setAutoDefault(false);
}

// The switches that are not plain outputs.
void FIOInterface::connect_switches() {
    // The tower lamp: one of RED, GREEN and YELLOW stays down; Lamps OFF only while held.
    connect(red_, &QPushButton::pressed, this, [this] { tower_press(red_, 1); });
    connect(green_, &QPushButton::pressed, this, [this] { tower_press(green_, 2); });
    connect(yellow_, &QPushButton::pressed, this, [this] { tower_press(yellow_, 3); });
    connect(lamps_off_, &QPushButton::pressed, this, [this] { tower_press(lamps_off_, 4); });
    connect(lamps_off_, &QPushButton::released, this, [this] { lamps_off_->setChecked(false); });
    // The beeper gets command 5 on press and 6 on release. The position is set by hand both times,
    // because this switch does not toggle itself.
    connect(beeper_, &QPushButton::pressed, this, [this] {
        panel.lamp(5);
        beeper_->setChecked(true);
    });
    connect(beeper_, &QPushButton::released, this, [this] {
        panel.lamp(6);
        beeper_->setChecked(false);
    });
    // Output 77 is on only while the button is held. Qt also reports a release when the pointer is
    // dragged off the held button, so the output goes off then too.
    connect(tape_advance_, &QPushButton::pressed, this, [this] {
        panel.switch_output(77, true);
        tape_advance_->setChecked(true);
    });
    connect(tape_advance_, &QPushButton::released, this, [this] {
        panel.switch_output(77, false);
        tape_advance_->setChecked(false);
    });
    connect(gantry_light_, &QPushButton::clicked, this, [this](bool down) { panel.gantry_light(down); });
    connect(vision_light_, &QPushButton::clicked, this, [this](bool down) { panel.vision_light(down); });

    for (size_t i = 0; i < cups_.size(); ++i) {
        const auto s = static_cast<IoPanel::CupSwitch>(i);
        // The switch is captured by value, as the loop variable is gone by the time a click
        // arrives.
        connect(cups_[i], &QPushButton::clicked, this, [this, s](bool down) { cup_click(s, down); });
    }
    connect(SSCommand2, &QPushButton::clicked, this, &FIOInterface::test_pulse_click);
}

// The sliders, the fields and the buttons, and the panel's refresh.
void FIOInterface::connect_controls() {
    connect(Slider1, &QSlider::valueChanged, this, [this](int v) { panel.pickup_delay_moved(v); });
    connect(Slider2, &QSlider::valueChanged, this, [this](int v) { panel.label_time_moved(v); });
    // The pointer over a slider counts as a mouse event, as it did on the panel's first platform.
    for (QSlider* s : {Slider1, Slider2}) {
        s->setMouseTracking(true);
        s->installEventFilter(this);
    }
    // The panel is also told whether this window is the active one at the moment of the edit.
    connect(Text1, &QLineEdit::textChanged, this,
            [this](const QString& t) { panel.labels_in_loop_edited(t.toStdString(), isActiveWindow()); });
    connect(SSCheck7, &QCheckBox::clicked, this, [this](bool ticked) { panel.safety_box_clicked(ticked); });
    connect(SSCommand8, &QPushButton::clicked, this, [this] { m.ContextIDs.show_help_topic(kHelpTopic); });
    connect(SSCommand1, &QPushButton::clicked, this, &FIOInterface::exit_click);

    // The panel's way back to the grid. The callback holds this window's pointer, so the
    // destructor has to clear it.
    panel.refreshed = [this] { show_states(); };
    idle_pump_.setInterval(50);
    connect(&idle_pump_, &QTimer::timeout, this, [this] {
        // A handler that waits processes messages itself, so ticks can arrive in the middle of it.
        // The count keeps such a tick from starting the pump a second time inside that wait.
        if (busy_ == 0) m.pump.process_pending();
    });
}

// The callback is cleared first, so that a refresh during unload() cannot reach the window while
// it is being destroyed. After Exit loaded_ is already false, and the panel is not unloaded on top
// of its exit().
FIOInterface::~FIOInterface() {
    panel.refreshed = nullptr;
    if (loaded_) unload();
}

void FIOInterface::connect_output(Ribbon* r, int16_t output) {
    // The click comes after the toggle, so down is the new position and goes to the output as it
    // is.
    connect(r, &QPushButton::clicked, this, [this, output](bool down) { panel.switch_output(output, down); });
}

// setChecked() does not send clicked, so showing the state of an output never switches it.
void FIOInterface::open_output_switch(Ribbon* r, int16_t output) { r->setChecked(panel.output_on(output)); }

void FIOInterface::load() {
    // Set before the panel loads, so that a further show event does not start a second load.
    loaded_ = true;
    panel.load();
    auto& w = m.MWzAdds;
    auto text = [&w](int16_t n) { return q(w.res_text(n)); };
    auto label = [this](const char* name) { return findChild<QLabel*>(name); };

    // Frames of the tray loader and unloader, and the marker tab.
    SSFrame6->setVisible(panel.loader_frames_shown());
    SSFrame4->setVisible(panel.loader_frames_shown());
    SSTab1->setTabText(3, q(panel.marker_tab_caption()));
    SSCommand2->setText(q(panel.test_button_caption()));

    // The grid's captions and sizes.
    Grid1->setColumnWidth(0, px(kCaptionColumn));
    Grid1->setColumnWidth(1, px(kStateColumn));
    for (int r = 0; r < IoPanel::kGridRows; ++r) {
        Grid1->setRowHeight(r, px(kGridRow));
        // Rows from kRows on have no caption in the panel and stay blank.
        Grid1->item(r, 0)->setText(r < IoPanel::kRows ? q(panel.captions[static_cast<size_t>(r)]) : QString());
        Grid1->item(r, 1)->setText(QString());
    }

    // Switches: shown, hidden and in their opening positions.
    for (const OutputSwitch& o : outputs_) {
        const bool feeder = o.output >= 91;
        if (!feeder) open_output_switch(o.ribbon, o.output);
    }
    for (int f = 1; f <= 4; ++f) {
        Ribbon* r = feeders_[static_cast<size_t>(f)];
        const bool fitted = panel.feeder_fitted(f);
        r->setEnabled(fitted);
        r->setVisible(fitted);
        feeder_labels_[static_cast<size_t>(f)]->setVisible(fitted);
        // Feeders 1 to 3 give 91 to 93, and feeder 4 gives 95, the same numbers as in outputs_.
        if (fitted) open_output_switch(r, static_cast<int16_t>(f == 4 ? 95 : 90 + f));
    }
    // These have no state read back from the machine and open in the up position.
    for (Ribbon* r : {red_, green_, yellow_, lamps_off_, beeper_, tape_advance_, gantry_light_, vision_light_})
        r->setChecked(false);
    for (size_t i = 0; i < cups_.size(); ++i) {
        const auto s = static_cast<IoPanel::CupSwitch>(i);
        cups_[i]->setVisible(panel.cup_switch_shown(s));
        cups_[i]->setChecked(panel.cup_switch_opens_down(s));
    }
    // The lower row's label follows the cup 1 mark switch; the upper row's label is left as it is.
    cup_row_labels_[1]->setVisible(panel.cup_switch_shown(IoPanel::CupSwitch::cup1_mark));

    // Captions from the text table.
    struct Caption {
        const char* name;
        int16_t text;
    };
    static constexpr Caption kCaptions[] = {
        {"Label2(0)", 67},  {"Label2(1)", 16},   {"Label2(2)", 17},  {"Label2(9)", 74},   // res_text: 67 16 17 74
        {"Label2(10)", 75}, {"Label2(11)", 76},  {"Label2(14)", 79}, {"Label4(3)", 454},  // res_text: 75 76 79 454
        {"Label4(2)", 453}, {"Label4(5)", 455},  {"Label4(4)", 456}, {"Label2(6)", 456},  // res_text: 453 455 456
        {"Label4(0)", 454}, {"Label2(12)", 462}, {"Label2(15)", 80}, {"Label2(3)", 68},   // res_text: 462 80 68
        {"Label2(4)", 69},  {"Label2(5)", 70},   {"Label2(13)", 78}, {"Label1", 77},      // res_text: 69 70 78 77
        {"Label2(8)", 73},  {"Label2(7)", 72},   {"Label2(16)", 23}, {"Label2(17)", 16},  // res_text: 73 72 23
        {"Label2(18)", 17}, {"Label3", 191},                                              // res_text: 191
    };
    // The labels are found by object name at any depth below the window. A name here must match
    // one given during construction exactly, since the result is used without a null check.
    for (const Caption& c : kCaptions) label(c.name)->setText(text(c.text));
    // res_text: 81 8 9 82 83 84 85 86 87 88 89
    SSCheck7->setText(text(81));
    // Has to follow setText(), because the size hint depends on the caption. The box grows for a
    // long text but never gets narrower than its designed width.
    SSCheck7->resize(std::max(px(2205), SSCheck7->sizeHint().width()), SSCheck7->height());
    SSCommand1->setText(text(8));
    SSCommand8->setText(text(9));
    SSFrame1->setTitle(text(82));
    SSFrame2->setTitle(text(83));
    SSFrame4->setTitle(text(84));
    SSFrame5->setTitle(text(85));
    SSFrame6->setTitle(text(86));
    SSTab1->setTabText(0, text(87));
    SSTab1->setTabText(1, text(88));
    SSTab1->setTabText(2, text(89));

    // The settings; filling them is no operator's change.
    const bool label_settings = panel.label_settings_shown();
    // The list type is spelled out because the pointers are of different classes and no common
    // type could be deduced.
    for (QWidget* c : std::initializer_list<QWidget*>{Slider2, Label9, Text1, Label3}) c->setVisible(label_settings);
    if (label_settings) {
        // Without the blockers, setValue() and setText() would run label_time_moved() and
        // labels_in_loop_edited() as if the operator had made the change. They last to the end of
        // this block.
        const QSignalBlocker quiet(Slider2);
        Slider2->setValue(panel.label_slider_position());
        const QSignalBlocker quiet_text(Text1);
        Text1->setText(q(panel.labels_in_loop_text()));
    }
    const bool pickup = panel.pickup_slider_shown();
    Slider1->setEnabled(pickup);
    for (QWidget* c : std::initializer_list<QWidget*>{Slider1, Label5, Label6}) c->setVisible(pickup);
    if (pickup) {
        const QSignalBlocker quiet(Slider1);
        Slider1->setValue(panel.pickup_slider_position());
        // The tip is otherwise set only by mouse events in eventFilter(), so the opening value
        // needs one here.
        Slider1->setToolTip(q(IoPanel::slider_tooltip(Slider1->value())));
    }
    // Needs no blocker: the panel listens to clicked, which setChecked() does not send.
    SSCheck7->setChecked(panel.safety_contacts_ignored());
    SSCheck7->setEnabled(panel.safety_box_enabled());

    // Started last, so that pumping from this window begins only when the controls are filled.
    idle_pump_.start();
}

void FIOInterface::unload() {
    loaded_ = false;
    idle_pump_.stop();
    panel.unload();
}

// Showing the window again after it was merely hidden keeps its contents. Once Exit has been
// taken, exiting_ stays set and this object does not load again.
void FIOInterface::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_ && !exiting_) load();
}

void FIOInterface::paintEvent(QPaintEvent* event) {
    // Claimed on each repaint, so the window becomes the help owner again when it is redrawn after
    // another one held that role.
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QDialog::paintEvent(event);
}

void FIOInterface::closeEvent(QCloseEvent* event) {
    if (exiting_)
        QDialog::closeEvent(event);
    else
        event->ignore();  // no close box: only Exit closes
}

bool FIOInterface::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // The filter sees the event before the slider does, so value() is the position left by earlier
    // events. The event is not consumed, and the slider still moves as usual.
    if ((watched == Slider1 || watched == Slider2) &&
        (t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease)) {
        auto* slider = static_cast<QSlider*>(watched);
        slider->setToolTip(q(IoPanel::slider_tooltip(slider->value())));
        // The label time goes into the settings file as the operator lets go of the slider.
        if (watched == Slider2 && t == QEvent::MouseButtonRelease) panel.label_time_mouse(slider->value());
    }
    return QDialog::eventFilter(watched, event);
}

// Sends the command and then redraws the group. With RED down, pressing GREEN sends 2, lifts all
// three and puts GREEN down. Lamps OFF sends 4, leaves the three up and stays down itself until
// its release.
void FIOInterface::tower_press(Ribbon* pressed, int16_t command) {
    panel.lamp(command);
    for (Ribbon* r : {red_, green_, yellow_}) r->setChecked(false);
    pressed->setChecked(true);
}

void FIOInterface::show_states() {
    // The state is recognised by its wording: a cell turns green when its text equals text 101.
    // The states must therefore come from the same text table, and any other text gets the default
    // background back.
    const QString on = q(m.MWzAdds.res_text(101));
    for (int r = 0; r < IoPanel::kRows; ++r) {
        QTableWidgetItem* cell = Grid1->item(r, 1);
        const QString s = q(panel.states[static_cast<size_t>(r)]);
        cell->setText(s);
        cell->setBackground(s == on ? QBrush(QColor(120, 230, 120)) : QBrush());
    }
}

void FIOInterface::cup_click(IoPanel::CupSwitch s, bool down) {
    if (panel.busy()) {
        // The switch has already toggled when the click arrives, so a refused click has to be
        // undone. From up, the click gives down = true and this puts it up again, without sending
        // another click.
        cups_[static_cast<size_t>(s)]->setChecked(!down);
        return;
    }
    // Holds back the idle timer for as long as the panel works on the switch. The inner braces end
    // the hold before the count drops.
    ++busy_;
    {
        const FunctionHold hold(this, {});
        panel.cup_switch(s, down);
    }
    --busy_;
}

void FIOInterface::test_pulse_click() {
    // This is a plain button with no position, so a refused click needs nothing undone.
    if (panel.busy()) return;
    ++busy_;
    {
        const FunctionHold hold(this, {});
        panel.test_pulse();
    }
    --busy_;
}

void FIOInterface::exit_click() {
    // Exit is ignored while the panel is busy, so the window cannot go away under a handler that
    // is still waiting in it.
    if (panel.busy()) return;
    // Must come before accept(), because closeEvent() turns down a close while this flag is false.
    exiting_ = true;
    // Tells the destructor that panel.exit() has taken the place of unload().
    loaded_ = false;
    idle_pump_.stop();
    panel.exit();
    accept();
}
