/*
 * Lets an operator home a tray lift, move it to its three positions, teach them, switch outputs
 * and save the result. A derived window supplies the lift through lift() and may add controls and
 * further boxes to save. The constructor only builds controls; load() fills them on show and
 * starts the timers, and Exit runs unload(). Homing, moves and hand cycles run to their end inside
 * the call that started them, with busy_ set so that a second command is refused. Jogging changes
 * the lift's own positions, while Save takes the text of the boxes to the lift, the package table
 * and the file.
 */
#include "areas/windows/TrayStackWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <limits>
#include <stdexcept>

#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "areas/TrayLift.h"
#include "core/Machine.h"
#include "core/NumberText.h"
#include "core/windows/ControlHelpers.h"
#include "core/windows/QtHelpEngine.h"
#include "jobs/CStdJob.h"
#include "motion_io/Cservor.h"
#include "platform/LegacyValues.h"

namespace {

using controls::q;
// Three decimals match the thousandths of an inch that Save puts into the package table.
constexpr const char* kPositionFormat = "###0.000";

// A diagnostic line that reads as a number in full is shown with the pattern; any other line
// as it is.
std::string shown_as(const std::string& line, const char* pattern) {
    const std::string t(trim_blanks(line));
    // Without this a blank line would pass the test below, as strtod stops at once at the end of
    // an empty text, and would be shown as a zero.
    if (t.empty()) return line;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The number must reach the end of the trimmed text: "12.5" is formatted, "12.5 in" stays as
    // it came.
    if (end != t.c_str() + t.size()) return line;
    return numtext::format(v, pattern);
}

// Thousandths of an inch for the package file, truncated toward zero; nothing when the value
// does not fit a record. Taken to millionths first, so that a typed 1.001 is 1001 and not the
// 1000.999... of its binary form.
std::optional<int32_t> thousandths(double inches) {
    // The fraction is dropped before the range test, so the cast below gets a whole number: 2.3456
    // gives 2345.6 and then 2345, and -0.0015 gives -1.
    const double v = std::trunc(std::nearbyint(inches * 1e6) / 1000.0);
    if (!std::isfinite(v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace

// Leaves the captions and the lift's values to load(). lift() is pure virtual and has no body to
// call until the derived window is constructed, so here it may appear only inside handlers that
// run later.
TrayStackWindow::TrayStackWindow(Machine& m, const Unit& unit, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m(m), unit_(unit) {
    setObjectName(unit.window_name);
    setFixedSize(564, 350);

    // Home sensor, homing and the card's lines on the left.
    h = new QLabel(this);
    h->setObjectName("h");
    h->setGeometry(8, 10, 90, 20);
    caption(h, 450);
    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text1->setGeometry(100, 8, 50, 22);
    Text1->setReadOnly(true);
    Text1->setStyleSheet("color: blue");
    SSCommand2 = command("SSCommand2(6)", 458, QRect(8, 38, 142, 34));
    for (int i = 0; i < 8; ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString("Text6(%1)").arg(i));
        e->setGeometry(8, 80 + i * 25, 230, 22);
        e->setReadOnly(true);
        Text6[static_cast<size_t>(i)] = e;
    }

    // The three positions, each selected by a click, and the jog column beside them.
    static constexpr int kPositionLabels[] = {6, 0, 1};
    // Both tables go by position index: park gets label 6 with text 457, hold label 0 with 451,
    // lift-up label 1 with 452.
    static constexpr int16_t kPositionTexts[] = {457, 451, 452};
    for (int i = 0; i < 3; ++i) {
        label_at(kPositionLabels[i], kPositionTexts[i], QRect(250, 10 + i * 28, 80, 20));
        auto* e = new QLineEdit(this);
        e->setObjectName(QString("Text3(%1)").arg(i));
        e->setGeometry(332, 8 + i * 28, 80, 22);
        // A line edit has no clicked signal, so the press is caught in eventFilter(). The box
        // stays editable, because Save reads what was typed into it.
        e->installEventFilter(this);
        Text3[static_cast<size_t>(i)] = e;
    }
    // The order must stay that of kJogSteps, since the button's index picks the step.
    static constexpr const char* kJogCaptions[] = {"+0.1", "+0.01", "+0.001", "-0.001", "-0.01", "-0.1"};
    for (int k = 0; k < 6; ++k) {
        auto* b = new QPushButton(kJogCaptions[k], this);
        b->setObjectName(QString("SSCommand8(%1)").arg(k));
        b->setGeometry(424, 8 + k * 30, 88, 26);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a text box
        // could then press one and move the lift.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, k] { jog(k); });
        SSCommand8[static_cast<size_t>(k)] = b;
    }

    // Save, Help and Exit at the right of the bottom row; the cycles take the places before them.
    SSCommand5 = command("SSCommand5", 370, QRect(284, 300, 88, 40));
    SSCommand3 = command("SSCommand3(1)", 9, QRect(376, 300, 88, 40));
    SSCommand1 = command("SSCommand1(0)", 8, QRect(468, 300, 88, 40));

    connect(SSCommand2, &QPushButton::clicked, this, &TrayStackWindow::home_click);
    connect(SSCommand5, &QPushButton::clicked, this, &TrayStackWindow::save_click);
    connect(SSCommand3, &QPushButton::clicked, this, [this] {
        if (!busy_) this->m.ContextIDs.show_help_topic(unit_.help_topic);
    });
    connect(SSCommand1, &QPushButton::clicked, this, &TrayStackWindow::exit_click);

    Timer1.interval = 200;
    Timer1.handler = [this] { timer_tick(); };
    m.pump.add(Timer1);
    idle_pump_.setInterval(100);
    // While a command runs this tick does nothing; run_cycle() calls the pump itself on each pass.
    connect(&idle_pump_, &QTimer::timeout, this, [this] {
        if (!busy_) this->m.pump.process_pending();
    });
}

// The derived part is already gone here, so unload() must not call lift() or another virtual.
// Timer1 is a member and its handler uses this window, so it has to leave the pump before it is
// destroyed.
TrayStackWindow::~TrayStackWindow() {
    if (loaded_) unload();
    m.pump.remove(Timer1);
}

// res_text: 1 8 9 12 33 34 370 450 451 452 457 458 937
std::string TrayStackWindow::text(int16_t number) { return m.MWzAdds.res_text(number); }

QLabel* TrayStackWindow::label_at(int index, int16_t caption_text, QRect place) {
    auto* l = new QLabel(this);
    l->setObjectName(QString("Label4(%1)").arg(index));
    l->setGeometry(place);
    caption(l, caption_text);
    Label4[index] = l;
    return l;
}

QPushButton* TrayStackWindow::command(const QString& name, int16_t caption_text, QRect place) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setAutoDefault(false);
    caption(b, caption_text);
    return b;
}

// Makes a checkable button for an output that is on at 0: pressing writes 0, releasing writes 1.
// The button is also listed in switches_, from which load() sets its state.
QPushButton* TrayStackWindow::output_switch(const char* name, int label, int16_t caption_text, int16_t output,
                                            QRect place) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setCheckable(true);
    b->setAutoDefault(false);
    label_at(label, caption_text, QRect(place.right() + 8, place.top() + 3, 150, 20));
    // clicked comes only from the operator, toggled also from setChecked(). So load() can show the
    // output's state, and the ON or OFF text follows, without writing to the output.
    connect(b, &QPushButton::clicked, this, [this, output](bool pressed) { this->m.Mquibo.io_bit(output, pressed ? 0 : 1); });
    connect(b, &QPushButton::toggled, b, [b](bool on) { b->setText(on ? "ON" : "OFF"); });
    b->setText("OFF");
    switches_.push_back({b, output});
    return b;
}

// ---- Load and close ---------------------------------------------------------------------------

void TrayStackWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can get more than one show event while it is open; only the first after an unload
    // loads.
    if (!loaded_) load();
}

void TrayStackWindow::paintEvent(QPaintEvent* event) {
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QDialog::paintEvent(event);
}

void TrayStackWindow::closeEvent(QCloseEvent* event) {
    // Close requests from elsewhere, such as the window system, are ignored until exit_click() has
    // set exiting_.
    if (exiting_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

void TrayStackWindow::load() {
    // Set before the air message, so that a show event arriving while the message is up does not
    // load a second time.
    loaded_ = true;
    exiting_ = false;
    if (!m.Mquibo.air_ok()) m.MWzAdds.message_box(text(12), MB_STYLE_OK, text(1));
    m.pump.enable(Timer1, true);
    idle_pump_.start();
    // Reads the positions without moving the lift. The loop ends with index 2, so lift-up is the
    // position the jog teaches until another is selected.
    for (int i = 0; i < 3; ++i) {
        SelectedPosition = static_cast<int16_t>(i);
        SelectedRecord = unit_.records[static_cast<size_t>(i)];
        if (lift()) Text3[static_cast<size_t>(i)]->setText(q(numtext::format(position(i), kPositionFormat)));
    }
    load_more();
    setWindowTitle(q(text(unit_.caption_text)));
    for (const auto& c : captions_) {
        if (auto* l = qobject_cast<QLabel*>(c.control)) l->setText(q(text(c.text)));
        if (auto* b = qobject_cast<QPushButton*>(c.control)) b->setText(q(text(c.text)));
    }
    for (const auto& s : switches_) s.ribbon->setChecked(m.Mquibo.io_bit(s.output, 2) == 0);
}

void TrayStackWindow::unload() {
    loaded_ = false;
    m.pump.enable(Timer1, false);
    idle_pump_.stop();
    m.ContextIDs.quit_help();
}

void TrayStackWindow::exit_click() {
    // A cycle running by hand ends first.
    if (busy_) return;
    if (loaded_) unload();
    // Must come before accept(), or a close event raised by it would be ignored.
    exiting_ = true;
    accept();
}

void TrayStackWindow::timer_tick() {
    if (TrayLift* l = lift()) Text1->setText(QString::number(l->HomeSensor()));
}

// ---- Homing ---------------------------------------------------------------------------------

void TrayStackWindow::home_click() {
    // Polls the homing until it returns something other than 0. A time-out and any other
    // std::exception from the loop end the same way: motor stopped, homed mark cleared, message
    // shown.
    TrayLift* l = lift();
    if (busy_ || !l) return;
    busy_ = true;
    const int32_t start = m.Morvel.get_tick();
    try {
        // The loop lets no window message in: the window is blocked until the lift is homed.
        for (;;) {
            m.Mrunning.door_interlock();
            const int16_t r = l->AutoloaderPerform_home();
            m.Morvel.axis_status_text(unit_.axis, lines_);
            // Done before the result is tested, so the boxes also show the status of the last
            // pass. Boxes beyond the lines received are blanked.
            for (size_t i = 0; i < Text6.size(); ++i)
                Text6[i]->setText(q(shown_as(i < lines_.size() ? lines_[i] : std::string(), "#####0.###")));
            if (r != 0) break;
            // Tested after the result, so a homing that ends on a late pass still counts as done.
            // With the default limit, 120000 ms passes and 120001 fails.
            if (Clock::elapsed(start, m.Morvel.get_tick()) > homing_limit_ms) throw std::runtime_error("homing time-out");
            m.clock.idle(1);
        }
    } catch (const std::exception&) {
        // The motor is stopped before the message box, which waits for the operator.
        l->TrayLoader_Motor->emergency_stop();
        l->TrayLoader_Motor->set_homed(0);
        const std::string title = unit_.homing_error_title ? text(unit_.homing_error_title) : std::string(" ");
        m.MWzAdds.message_box(text(unit_.unit_text) + ": " + text(937), MB_STYLE_OK, title);
    }
    busy_ = false;
}

// ---- Positions --------------------------------------------------------------------------------

double TrayStackWindow::position(int index) {
    // The lift is used without a test, so callers must have checked lift() first. Any index other
    // than 0 and 1 means lift-up.
    TrayLift& l = *lift();
    return index == 0 ? l.ParkPosition() : index == 1 ? l.TrayHoldPosition() : l.LiftUpPosition();
}

void TrayStackWindow::set_position(int index, double inches) {
    TrayLift& l = *lift();
    if (index == 0) l.ParkPosition(inches);
    else if (index == 1) l.TrayHoldPosition(inches);
    else l.LiftUpPosition(inches);
}

bool TrayStackWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < 3; ++i)
            if (watched == Text3[static_cast<size_t>(i)]) select_position(i);
    }
    // The event is passed on, so the box still gets its focus and cursor from the same press that
    // moves the lift.
    return QDialog::eventFilter(watched, event);
}

void TrayStackWindow::select_position(int index) {
    TrayLift* l = lift();
    if (busy_ || !l) return;
    busy_ = true;
    // Selected before the move, so the next jog teaches this position.
    SelectedPosition = static_cast<int16_t>(index);
    SelectedRecord = unit_.records[static_cast<size_t>(index)];
    l->moveto(position(index));
    // Puts the taught value back in the box, replacing anything typed there and not saved.
    Text3[static_cast<size_t>(index)]->setText(q(numtext::format(position(index), kPositionFormat)));
    busy_ = false;
}

void TrayStackWindow::jog(int index) {
    TrayLift* l = lift();
    if (busy_ || !l) return;
    busy_ = true;
    // What is taught is the position the lift reports after the step, not the old value plus the
    // step. With hold selected, index 1 moves by +0.01, and a reported 2.510 becomes the new hold
    // position.
    l->MoveRelative(kJogSteps[static_cast<size_t>(index)]);
    // The jog teaches the selected position at once; the package file changes only on Save.
    set_position(SelectedPosition, l->TrayCurrentPosition());
    Text3[static_cast<size_t>(SelectedPosition)]->setText(q(numtext::format(position(SelectedPosition), kPositionFormat)));
    busy_ = false;
}

// ---- Save -------------------------------------------------------------------------------------

void TrayStackWindow::save_click() {
    if (busy_ || !lift()) return;
    auto& w = m.MWzAdds;
    if (w.message_box(text(33) + "\r" + text(34), MB_STYLE_YES_NO, text(1)) != MB_YES) return;
    std::vector<Saved> saved;
    // The three positions must come first: the write loop below takes entries 0 to 2 as positions
    // and the rest as plain records.
    for (size_t i = 0; i < 3; ++i) saved.push_back({Text3[i], unit_.records[i]});
    for (const Saved& s : more_saved()) saved.push_back(s);
    std::vector<int32_t> values;
    for (const Saved& s : saved) {
        // All boxes are converted before the first write, so one value that does not fit leaves
        // the table, the lift and the file as they were.
        const auto v = thousandths(leading_number(s.box->text().toStdString()));
        if (!v) {
            // Nothing is written rather than a wrapped value.
            w.message_box("\"" + s.box->text().toStdString() + "\" is too large for the package file.", MB_STYLE_OK,
                          text(1));
            return;
        }
        values.push_back(*v);
    }
    for (size_t i = 0; i < saved.size(); ++i) {
        if (i < 3) SelectedPosition = static_cast<int16_t>(i);
        SelectedRecord = saved[i].record;
        m.PackageTable.set(SelectedRecord, values[i]);
        // The lift gets the typed value in full while the table holds whole thousandths: 2.3456 is
        // set as 2.3456 but recorded as 2345.
        if (i < 3) set_position(static_cast<int>(i), leading_number(saved[i].box->text().toStdString()));
    }
    // Written once, after the table has all the new records.
    m.Morvel.write_package_file(m.CStdJob->Package());
}

// ---- Cycles by hand ---------------------------------------------------------------------------

void TrayStackWindow::run_cycle(const std::function<int16_t()>& step, const std::function<bool()>& ended) {
    // Repeats step() until it returns something other than 0 or ended() says so. ended() is asked
    // only after a step that returned 0, and may be left empty.
    if (busy_) return;
    busy_ = true;
    for (;;) {
        m.Mrunning.door_interlock();
        const int16_t r = step();
        m.pump.process_pending();
        if (r != 0 || (ended && ended())) break;
    }
    busy_ = false;
}

void TrayStackWindow::run_loader_exchange() {
    CTrayLoader* l = m.tray_loader.get();
    if (!l) return;
    // An exchange that moved no tray returns 0 like a step; it has ended all the same.
    bool running = false;
    run_cycle(
        [l, &running] {
            // Noted before the step, so the start is not taken for the end. A pass that goes from
            // step 0 to 1 has running false and continues; a later one that enters at a nonzero
            // step and comes back to 0 ends the cycle.
            running = l->LoaderStep != 0;
            return l->AutoloaderLoadNewFilledTray();
        },
        [l, &running] { return running && l->LoaderStep == 0; });
}

void TrayStackWindow::run_unloader_stacking() {
    // Here the return value alone ends the cycle; without an unloader nothing runs.
    if (CTrayUnLoader* u = m.tray_unloader.get()) run_cycle([u] { return u->AutoloaderLoadNewFilledTray(); });
}
