/*
 * Drives a dialog for testing one gantry axis at a time: homing it, moving it to a typed position
 * and running it back and forth. Showing the window runs load, which resets the axes, the
 * selection and the homed marks; close_click runs unload. The motion handlers run their loops
 * inside the click and pump messages on each pass, so other handlers can run in the middle of a
 * loop. They talk to such a loop through shared members: busy_ keeps a second motion from
 * starting, stop_requested asks a loop to end, and move_target carries the typed target. Between
 * loops a Qt timer does the pumping.
 */
#include "motion_io/windows/FServor.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <exception>

#include "core/windows/ControlHelpers.h"
#include "core/Machine.h"
#include "core/NumberText.h"
#include "core/windows/QtHelpEngine.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"
#include "platform/LegacyValues.h"
#include "platform/MotionCard.h"

namespace {

using controls::button;
using controls::label;
using controls::px;
using controls::q;
using controls::text_box;

// A line that reads as a number in full is shown with the pattern; any other line as it is.
std::string shown_as(const std::string& line, const char* pattern) {
    // A blank line has to leave here: strtod would consume all zero characters of it, pass the
    // test below and show it as a formatted 0. "12.5" is formatted, while "12.5 in" stays as it is
    // because strtod stops before the end.
    const std::string t(trim_blanks(line));
    if (t.empty()) return line;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size()) return line;
    return numtext::format(v, pattern);
}

}  // namespace

// Passes the clicks of its two arrows on as spin_up and spin_down. It has no layout, so whoever
// creates it must place both arrows.
SpinButton::SpinButton(QWidget* parent) : QWidget(parent) {
    up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName("up");
    down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName("down");
    connect(up, &QToolButton::clicked, this, &SpinButton::spin_up);
    connect(down, &QToolButton::clicked, this, &SpinButton::spin_down);
}

// Builds the controls and wires them but leaves the axes alone; load does that when the window is
// shown. The window flags give a title bar without a close button.
FServor::FServor(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m(m) {
    setObjectName("FServor");
    setWindowTitle("Servo Motors");
    setFixedSize(px(7770), px(5850));
    move(px(1950), px(1425));

    Label4 = label(this, "Label4", QRect(8, 2, 504, 38),
                   "CAUTION: Avoid colliding with the TrayLoader when moving the Gantry!");
    QFont bold = Label4->font();
    bold.setBold(true);
    bold.setPointSizeF(9.75);
    Label4->setFont(bold);
    Label4->setStyleSheet("color: red");
    Label4->setWordWrap(true);

    // The card's eight lines on the left.
    for (int i = 0; i < 8; ++i)
        Text6[static_cast<size_t>(i)] = text_box(this, QString("Text6(%1)").arg(i), QRect(8, 44 + i * 26, 236, 22), true);

    // Axis choice, left to right, each labelled below.
    static constexpr const char* kRibbons[] = {"SSRibbon3", "SSRibbon4", "SSRibbon5", "SSRibbon1"};
    static constexpr const char* kAxisLabels[] = {"X", "Y", "Z1", "R1"};
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // The position i ties a ribbon, its caption and the index given to select_axis together, so
    // the order here must match the axis table there. For i = 2 the button SSRibbon5 sits at x =
    // 256 + 96 = 352, reads "Z1" and selects axis_z.
    for (int i = 0; i < 4; ++i) {
        auto* r = button(this, kRibbons[i], QRect(256 + i * 48, 44, 42, 34), kAxisLabels[i]);
        r->setCheckable(true);
        group->addButton(r, i);
        axis_ribbons[static_cast<size_t>(i)] = r;
        Label3[static_cast<size_t>(i)] =
            label(this, QString("Label3(%1)").arg(i), QRect(256 + i * 48, 80, 42, 16), kAxisLabels[i]);
        Label3[static_cast<size_t>(i)]->setAlignment(Qt::AlignHCenter);
        connect(r, &QPushButton::clicked, this, [this, i] { select_axis(i); });
    }
    SSCommand2 = button(this, "SSCommand2", QRect(450, 44, 60, 52), "Home");

    // The move controls.
    SSFrame1 = new QGroupBox(this);
    SSFrame1->setObjectName("SSFrame1");
    SSFrame1->setGeometry(256, 100, 254, 214);
    Label1[1] = label(SSFrame1, "Label1(1)", QRect(8, 10, 110, 18), "Move to (inchs)");
    Text1 = text_box(SSFrame1, "Text1", QRect(8, 30, 100, 22), false);
    static constexpr const char* kStepLabels[] = {".001", ".01", ".1", "1"};
    for (int i = 0; i < 4; ++i) {
        auto* s = new SpinButton(SSFrame1);
        s->setObjectName(QString("SpinButton1(%1)").arg(i));
        s->setGeometry(116 + i * 34, 22, 30, 40);
        s->up->setGeometry(0, 0, 30, 20);
        s->down->setGeometry(0, 20, 30, 20);
        s->setToolTip(kStepLabels[i]);
        SpinButton1[static_cast<size_t>(i)] = s;
        connect(s, &SpinButton::spin_up, this, [this, i] { spin(i, 1); });
        connect(s, &SpinButton::spin_down, this, [this, i] { spin(i, -1); });
        label(SSFrame1, QString("Step(%1)").arg(i), QRect(116 + i * 34, 62, 30, 14), kStepLabels[i])
            ->setAlignment(Qt::AlignHCenter);
    }
    Label1[0] = label(SSFrame1, "Label1(0)", QRect(8, 80, 120, 18), "Current Position:");
    Text2 = text_box(SSFrame1, "Text2", QRect(8, 100, 120, 22), true);
    Text5 = text_box(SSFrame1, "Text5", QRect(8, 130, 238, 22), true);
    SSCommand6 = button(SSFrame1, "SSCommand6", QRect(8, 164, 74, 40), "Move");
    SSCommand7 = button(SSFrame1, "SSCommand7", QRect(88, 164, 82, 40), "Back && Forth");
    SSCommand4 = button(SSFrame1, "SSCommand4", QRect(176, 164, 70, 40), "Stop");

    SSRibbon2 = button(this, "SSRibbon2", QRect(8, 266, 50, 40), "OFF");
    SSRibbon2->setCheckable(true);
    Label2 = label(this, "Label2(1)", QRect(8, 308, 50, 16), "Power");
    Label2->setAlignment(Qt::AlignHCenter);

    SSCommand5 = button(this, "SSCommand5", QRect(330, 334, 84, 44), "Help");
    SSCommand1 = button(this, "SSCommand1(0)", QRect(424, 334, 84, 44), "Close");

    // The output is written on clicked, which Qt emits for a press but not for setChecked, so load
    // can show the present state without switching the power. The caption hangs on toggled, which
    // follows both.
    connect(SSRibbon2, &QPushButton::clicked, this, &FServor::power_click);
    connect(SSRibbon2, &QPushButton::toggled, this, [this](bool on) { SSRibbon2->setText(on ? "ON" : "OFF"); });
    connect(SSCommand2, &QPushButton::clicked, this, &FServor::home_click);
    connect(SSCommand6, &QPushButton::clicked, this, &FServor::move_click);
    connect(SSCommand7, &QPushButton::clicked, this, &FServor::back_and_forth_click);
    // Only raises the flag; home_click tests it on each pass, back_and_forth_click before each
    // round trip.
    connect(SSCommand4, &QPushButton::clicked, this, [this] { stop_requested = VB_TRUE; });
    connect(SSCommand5, &QPushButton::clicked, this, [this] { this->m.ContextIDs.show_help_topic(kHelpTopic); });
    connect(SSCommand1, &QPushButton::clicked, this, &FServor::close_click);
    // Keeps move_target in step with the box. move_loop hands move_target to the axis on each
    // pass, so text changed during a move changes that move's target.
    connect(Text1, &QLineEdit::textChanged, this,
            [this](const QString& t) { move_target = leading_number(t.toStdString()); });

    Timer1.interval = 100;
    Timer1.handler = [this] { timer_tick(); };
    m.pump.add(Timer1);
    idle_pump_.setInterval(100);
    // While busy_ is set the running loop pumps by itself, and pumping here as well would nest one
    // round inside another.
    connect(&idle_pump_, &QTimer::timeout, this, [this] {
        if (!busy_) this->m.pump.process_pending();
    });
}

// Timer1 is a member whose handler captures this window, so it has to leave the pump before the
// window is gone.
FServor::~FServor() {
    if (loaded_) unload();
    m.pump.remove(Timer1);
}

// Qt can send several show events for one opening; loaded_ limits load to the first. unload clears
// it, so the next opening starts afresh.
void FServor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) load();
}

// Refuses a close request from the system, such as a keyboard shortcut, until close_click has set
// unloading_.
void FServor::closeEvent(QCloseEvent* event) {
    if (unloading_) {
        event->accept();
        return;
    }
    event->ignore();
}

void FServor::load() {
    loaded_ = true;
    unloading_ = false;
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    for (int16_t a = 0; a < MotionCard::kAxes; ++a) m.motion_card->set_amp_enable(a, 0);
    // setChecked emits no clicked signal, so the ribbon's handler does not run and the axis is
    // selected explicitly below.
    axis_ribbons[2]->setChecked(true);
    select_axis(2);
    Text1->setText("0");
    // Homing counts per opening of the window: each axis starts as not homed here, whatever was
    // done before.
    homed_here.fill(0);
    if (!m.settings.service_mode) {
        SSCommand6->setEnabled(false);
        SSCommand7->setEnabled(false);
    }
    m.pump.enable(Timer1, true);
    idle_pump_.start();
    if (!m.Mquibo.air_ok()) m.MWzAdds.message_box(m.MWzAdds.res_text(12), MB_STYLE_OK, m.MWzAdds.res_text(37));
    // The power bit is inverted: 0 shows the button pressed and "ON", matching what power_click
    // writes.
    SSRibbon2->setChecked(m.Mquibo.io_bit(io::kServoPower, 2) == 0);
}

void FServor::unload() {
    loaded_ = false;
    m.pump.enable(Timer1, false);
    idle_pump_.stop();
    m.ContextIDs.quit_help();
}

// The flag goes up first so that a homing or back-and-forth loop beneath this click ends at its
// next test. unloading_ must be set before done, or closeEvent would refuse a close event that
// follows.
void FServor::close_click() {
    stop_requested = VB_TRUE;
    unloading_ = true;
    if (loaded_) unload();
    done(QDialog::Accepted);
}

// Turns a ribbon position into the servo and its card axis number, which the rest of the window
// uses for card calls and homed_here. Without machine objects selected_servo is null, and the
// motion handlers then return at once.
void FServor::select_axis(int index) {
    Cservor* const axes[] = {m.axis_x.get(), m.axis_y.get(), m.axis_z.get(), m.axis_r.get()};
    selected_servo = axes[index];
    // Until the machine objects exist the ribbon still names its card axis.
    selected_axis = selected_servo ? selected_servo->GetAxisNumber() : static_cast<int16_t>(index);
    if (selected_servo) selected_servo->init_axis();
}

// Switching the power either way voids the homed marks, so card axis 2 must be homed again before
// any other.
void FServor::power_click(bool pressed) {
    m.Mquibo.io_bit(io::kServoPower, pressed ? 0 : 1);
    homed_here.fill(0);
}

bool FServor::shutting_down() const { return m.core.shutdown_request.pending != 0; }

// axis_status_text fills lines_ and returns the text for Text2; it must leave at least eight
// entries, one for each Text6 box. The loops overwrite Text2 with the position right after this
// call.
void FServor::show_status(int16_t card_axis, const char* pattern) {
    Text2->setText(q(m.Morvel.axis_status_text(card_axis, lines_)));
    for (size_t i = 0; i < Text6.size(); ++i) Text6[i]->setText(q(shown_as(lines_[i], pattern)));
}

// Homes the selected axis by calling perform_home again and again until it answers something other
// than 0, pumping messages and refreshing the display between calls.
void FServor::home_click() {
    if (busy_ || !selected_servo) return;
    auto& w = m.MWzAdds;
    // Card axis 2 goes first: with axis 0 selected just after opening, homed_here[2] is 0 and the
    // click ends in a message. Homing axis 2 itself is always let through.
    if (homed_here[2] != 1 && selected_axis != 2) {
        w.message_box(w.res_text(252), MB_STYLE_OK, w.res_text(1));
        return;
    }
    // The loop keeps to the axis it began with, whatever is selected meanwhile.
    Cservor& axis = *selected_servo;
    // Copied because a ribbon click handled during the loop changes selected_axis.
    const int16_t a = selected_axis;
    busy_ = true;
    int16_t r = 0;
    // In simulation the card is not prepared, but the loop below runs all the same.
    if (!m.core.hardware_simulation) {
        MotionCard& c = *m.motion_card;
        c.clear_status(a);
        c.controller_run(a);
        c.set_amp_enable(a, 0);
        c.set_limit_action(a, 1, 0);
        c.set_home_action(a, 1, 0);
    }
    // Cleared just before the loop, so a Stop pressed earlier does not cancel this run.
    stop_requested = VB_FALSE;
    try {
        for (;;) {
            // The result is tested before the stop flag: if the axis finishes in the same pass in
            // which Stop is pressed, it still counts as homed.
            if (r != 0) {
                homed_here[static_cast<size_t>(a)] = 1;
                break;
            }
            if (stop_requested) {
                axis.set_homed(0);
                break;
            }
            m.Mrunning.door_interlock();
            r = axis.perform_home();
            m.pump.process_pending();
            show_status(a, "#####0.###");
            Text2->setText(q(numtext::format(axis.get_actual_position(), "####0.###")));
        }
        Text2->setText(q(numtext::format(axis.get_actual_position(), "####0.0000")));
    } catch (const std::exception&) {
        // An exception from any step of the loop ends here: the axis is stopped and marked not
        // homed before the message appears. It is not rethrown, so busy_ is still cleared below.
        axis.emergency_stop();
        stop_requested = VB_TRUE;
        axis.set_homed(0);
        w.message_box(w.res_text(936) + numtext::with_sign_place(a), MB_STYLE_OK, w.res_text(1));
    }
    busy_ = false;
}

// Repeats move_inches until it answers something other than 0. The caller sets busy_ before and
// clears it after, and passes the axis in so that a new selection does not redirect the move.
void FServor::move_loop(Cservor& axis, int16_t a) {
    move_target = leading_number(Text1->text().toStdString());
    MotionCard& c = *m.motion_card;
    c.clear_status(a);
    c.controller_run(a);
    c.set_amp_enable(a, 0);
    int16_t r = 0;
    while (r == 0) {
        m.Mrunning.door_interlock();
        r = axis.move_inches(move_target);
        m.pump.process_pending();
        show_status(a, "####0.###");
        Text2->setText(q(numtext::format(axis.get_actual_position(), "####0.###")));
    }
}

void FServor::move_click() {
    // The loops pump messages, so a second click can arrive while one is running; busy_ turns it
    // away.
    if (busy_ || !selected_servo) return;
    busy_ = true;
    move_loop(*selected_servo, selected_axis);
    busy_ = false;
}

// Shuttles between the typed target and the position shown at the click; the axis must have been
// homed in this window first.
void FServor::back_and_forth_click() {
    if (busy_ || !selected_servo) return;
    if (homed_here[static_cast<size_t>(selected_axis)] != 1) return;
    Cservor& axis = *selected_servo;
    const int16_t a = selected_axis;
    busy_ = true;
    // Both ends are saved as text because Text1 is rewritten for each leg and Text2 changes as the
    // axis moves. With "10" in Text1 and "2.5" in Text2 the axis goes to 10, then 2.5, and so on.
    const QString there = Text1->text();
    const QString back = Text2->text();
    stop_requested = VB_FALSE;
    // Tested once per round trip, so a Stop during the way out takes effect after the way back.
    while (!stop_requested && !shutting_down()) {
        Text1->setText(there);
        move_loop(axis, a);
        m.pump.process_pending();
        Text1->setText(back);
        move_loop(axis, a);
        m.pump.process_pending();
    }
    busy_ = false;
}

// Unlike move_loop, gives the move to the axis once and then polls move_complete, with a time
// limit.
void FServor::begin_move_and_wait() {
    if (busy_ || !selected_servo) return;
    Cservor& axis = *selected_servo;
    const int16_t a = selected_axis;
    busy_ = true;
    move_target = leading_number(Text1->text().toStdString());
    MotionCard& c = *m.motion_card;
    c.clear_status(a);
    c.controller_run(a);
    c.set_amp_enable(a, 0);
    axis.begin_inches(move_target);
    stop_requested = VB_FALSE;
    // The card never reports a stalled axis done: the wait ends after the axis's completion
    // time, with the axis stopped and the technician told.
    const int32_t limit = Cservor::completion_limit_ms(a) > 0 ? Cservor::completion_limit_ms(a) : kLongestMoveMs;
    const int32_t start = m.Morvel.get_tick();
    while (!axis.move_complete() && !shutting_down()) {
        // The limit itself is still allowed: with 16000 ms the axis is stopped at the first pass
        // that finds more than 16000 elapsed.
        if (Clock::elapsed(start, m.Morvel.get_tick()) > limit) {
            axis.emergency_stop();
            m.MWzAdds.message_box(Cservor::axis_name(a) +
                                      ": the move did not finish in time.\rPlease check the axis and its amplifier!",
                                  MB_STYLE_OK, m.MWzAdds.res_text(37));
            break;
        }
        m.pump.process_pending();
        Text2->setText(q(m.Morvel.axis_status_text(a, lines_)));
        for (size_t i = 0; i < Text6.size(); ++i) Text6[i]->setText(q(lines_[i]));
        Text2->setText(q(numtext::format(axis.get_actual_position(), "####0.0000")));
    }
    busy_ = false;
}

// Adds one step to the number in the box: "1.5" with index 1 and direction -1 becomes 1.49.
// Setting the text also updates move_target through textChanged.
void FServor::spin(int index, int direction) {
    const double v = leading_number(Text1->text().toStdString()) + direction * kSteps[static_cast<size_t>(index)];
    Text1->setText(q(numtext::plain(v)));
}

// Shows the selected axis's switch, also while a loop is pumping. Card axes 0 and 1 are read from
// the positive switch and the others from the home switch, under the same caption: axis 2 at level
// 1 gives "axis:2    Home Senser:1".
void FServor::timer_tick() {
    MotionCard& c = *m.motion_card;
    const int16_t level = (selected_axis == 0 || selected_axis == 1) ? c.pos_switch(selected_axis)
                                                                     : c.home_switch(selected_axis);
    Text5->setText(q("axis:" + std::to_string(selected_axis) + "    Home Senser:" + std::to_string(level)));
}
