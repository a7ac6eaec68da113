/*
 * Builds the servo window and ties its controls to the AxisService it owns. Clicks go to the
 * service, which reports back through its changed callback; refresh then copies the service's
 * texts into the boxes. Homing and moves run inside run_function, so their click handlers return
 * only when the loop has ended, and a Close clicked meanwhile is remembered and carried out
 * afterwards. While no loop runs, a timer passes the machine's pending events. showEvent loads the
 * service and close_click closes it.
 */
#include "windows/motion_io/FServor.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <utility>

#include "windows/core/ControlHelpers.h"
#include "windows/core/FunctionHold.h"
#include "machine/Machine.h"
#include "windows/core/QtHelpEngine.h"

namespace {

using controls::button;
using controls::label;
using controls::px;
using controls::q;
using controls::text_box;

// Only a changed text is set: an unchanged box keeps its cursor and selection.
void show_text(QLineEdit* e, const std::string& text) {
    const QString t = q(text);
    if (e->text() != t) e->setText(t);
}

}  // namespace

// Clicks on the arrows are passed on as this widget's own signals. No geometry is set here, so the
// owner has to place both arrows as well as the pair itself.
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

FServor::FServor(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), service(m), m(m) {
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
        Text6[static_cast<size_t>(i)] =
            text_box(this, QString("Text6(%1)").arg(i), QRect(8, 44 + i * 26, 236, 22), true);

    // Axis choice, left to right, each labelled below.
    static constexpr const char* kRibbons[] = {"SSRibbon3", "SSRibbon4", "SSRibbon5", "SSRibbon1"};
    static constexpr const char* kAxisLabels[] = {"X", "Y", "Z1", "R1"};
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < 4; ++i) {
        auto* r = button(this, kRibbons[i], QRect(256 + i * 48, 44, 42, 34), kAxisLabels[i]);
        r->setCheckable(true);
        group->addButton(r, i);
        axis_ribbons[static_cast<size_t>(i)] = r;
        Label3[static_cast<size_t>(i)] =
            label(this, QString("Label3(%1)").arg(i), QRect(256 + i * 48, 80, 42, 16), kAxisLabels[i]);
        Label3[static_cast<size_t>(i)]->setAlignment(Qt::AlignHCenter);
        // The loop index is the axis number the service gets: 0 for X, 1 for Y, 2 for Z1 and 3 for
        // R1.
        connect(r, &QPushButton::clicked, this, [this, i] { service.select_axis(i); });
    }
    const auto text = [&m](int16_t number) { return q(m.MWzAdds.res_text(number)); };
    // res_text: 3902 3903 3904 3905 3906 3907 3908 3909
    SSCommand2 = button(this, "SSCommand2", QRect(450, 44, 60, 52), text(3902));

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
        // The service gets the index of the step and a direction: the down arrow of the .01 pair
        // calls spin(1, -1).
        connect(s, &SpinButton::spin_up, this, [this, i] { service.spin(i, 1); });
        connect(s, &SpinButton::spin_down, this, [this, i] { service.spin(i, -1); });
        label(SSFrame1, QString("Step(%1)").arg(i), QRect(116 + i * 34, 62, 30, 14), kStepLabels[i])
            ->setAlignment(Qt::AlignHCenter);
    }
    Label1[0] = label(SSFrame1, "Label1(0)", QRect(8, 80, 120, 18), "Current Position:");
    Text2 = text_box(SSFrame1, "Text2", QRect(8, 100, 120, 22), true);
    Text5 = text_box(SSFrame1, "Text5", QRect(8, 130, 238, 22), true);
    SSCommand6 = button(SSFrame1, "SSCommand6", QRect(8, 164, 74, 40), text(3903));
    SSCommand7 = button(SSFrame1, "SSCommand7", QRect(88, 164, 82, 40), text(3904));
    SSCommand4 = button(SSFrame1, "SSCommand4", QRect(176, 164, 70, 40), text(3905));

    SSRibbon2 = button(this, "SSRibbon2", QRect(8, 266, 50, 40), text(3909));
    SSRibbon2->setCheckable(true);
    Label2 = label(this, "Label2(1)", QRect(8, 308, 50, 16), "Power");
    Label2->setAlignment(Qt::AlignHCenter);

    SSCommand5 = button(this, "SSCommand5", QRect(330, 334, 84, 44), text(3906));
    SSCommand1 = button(this, "SSCommand1(0)", QRect(424, 334, 84, 44), text(3907));

    // clicked comes only from the user, while toggled also follows setChecked. So load can show
    // the present power state, caption included, without sending a power command.
    connect(SSRibbon2, &QPushButton::clicked, this, [this](bool pressed) { service.power(pressed); });
    connect(SSRibbon2, &QPushButton::toggled, this,
            [this, text](bool on) { SSRibbon2->setText(text(on ? 3908 : 3909)); });
    connect(SSCommand2, &QPushButton::clicked, this, [this] { run_function(&AxisService::home); });
    connect(SSCommand6, &QPushButton::clicked, this, [this] { run_function(&AxisService::move); });
    connect(SSCommand7, &QPushButton::clicked, this, [this] { run_function(&AxisService::back_and_forth); });
    // Stop goes straight to the service: run_function would turn it away, because the service is
    // busy just when Stop is needed.
    connect(SSCommand4, &QPushButton::clicked, this, [this] { service.stop(); });
    connect(SSCommand5, &QPushButton::clicked, this, [this] { service.show_help(); });
    connect(SSCommand1, &QPushButton::clicked, this, &FServor::close_click);
    // textChanged also fires when refresh sets the text, so the service gets its own text back. A
    // refresh that follows from this finds the box equal and ends there.
    connect(Text1, &QLineEdit::textChanged, this,
            [this](const QString& t) { service.set_target_text(t.toStdString()); });

    service.changed = [this] { refresh(); };
    idle_pump_.setInterval(AxisService::kTimerMs);
    // A running loop passes the events itself, so the timer stands back while the service is busy.
    connect(&idle_pump_, &QTimer::timeout, this, [this] {
        if (!service.busy()) this->m.pump.process_pending();
    });
}

FServor::~FServor() {
    // The callback captures this window, so it goes before the members and the child boxes are
    // destroyed.
    service.changed = nullptr;
    idle_pump_.stop();
}

void FServor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!service.loaded()) load();
}

void FServor::closeEvent(QCloseEvent* event) {
    if (unloading_) {
        event->accept();
        return;
    }
    event->ignore();
}

void FServor::load() {
    unloading_ = false;
    // Marks Z1 without calling select_axis, since setChecked does not emit clicked.
    axis_ribbons[2]->setChecked(true);
    if (!service.moves_allowed()) {
        SSCommand6->setEnabled(false);
        SSCommand7->setEnabled(false);
    }
    idle_pump_.start();
    service.load(QtHelpEngine::handle_of(this));
    // Read only after the service has loaded. If the state is on, toggled also changes the
    // button's caption.
    SSRibbon2->setChecked(service.power_on());
}

// Returns at once if a loop is already running: events are handled during a loop, so a second one
// could otherwise start inside the first.
void FServor::run_function(void (AxisService::*function)()) {
    if (service.busy()) return;
    {
        // The inner block ends the hold before a pending Close is carried out, so the window is
        // closed only after it has been released.
        const FunctionHold hold(this, {SSCommand4, SSCommand1});
        (service.*function)();
    }
    // The flag is read and cleared in one step, so one Close click closes the window once.
    if (std::exchange(close_pending_, false)) close_click();
}

void FServor::close_click() {
    // The loop is asked to stop at once; the window closes once it has ended.
    if (service.busy()) {
        // A Close during a move runs inside the move's own loop. It asks for the stop, sets the
        // flag and returns; the loop ends, run_function finds the flag and calls close_click
        // again, and this time the service is not busy and the window closes.
        service.stop();
        close_pending_ = true;
        return;
    }
    // Set before done so that closeEvent accepts from here on. The timer stops before the service
    // closes, so no tick of it comes afterwards.
    unloading_ = true;
    idle_pump_.stop();
    service.close();
    done(QDialog::Accepted);
}

void FServor::refresh() {
    show_text(Text1, service.target_text);
    show_text(Text2, service.position_text);
    // The boxes set the count, so line_texts needs an entry for each of the eight.
    for (size_t i = 0; i < Text6.size(); ++i) show_text(Text6[i], service.line_texts[i]);
    show_text(Text5, service.sensor_text);
}
