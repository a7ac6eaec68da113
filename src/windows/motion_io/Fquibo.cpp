/*
 * Builds the I/O board window by hand and passes its entries as plain text to a QuiboService,
 * which checks them. Port and point actions call the service directly, while commands that wait
 * for the board go through board_command, which holds the window until the answer is there.
 * Answers are optional strings: a missing one leaves its result box as it was. Besides the
 * buttons, key presses in three of the boxes start commands, through eventFilter. exit_click is
 * the one place that sets exiting_, without which closeEvent refuses to close.
 */
#include "windows/motion_io/Fquibo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "machine/Machine.h"
#include "windows/core/FunctionHold.h"
#include "windows/core/QtHelpEngine.h"

namespace {

constexpr int kHelpTopic = 70;
// What a box holds, for the service to check.
std::string typed(const QString& text) { return text.toStdString(); }

// A result box shows the service's answer; without one it stays as it is.
void show_answer(QLineEdit* box, const std::optional<std::string>& text) {
    if (text) box->setText(QString::fromStdString(*text));
}

QLineEdit* text_box(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaximumWidth(110);
    return e;
}

QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);  // Enter in a text box must not press a button
    return b;
}

QRadioButton* option(const char* name, const char* caption, QWidget* parent) {
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(name);
    return o;
}

// A caption and its box on one row of a grid.
void row(QGridLayout* g, int r, const char* caption, QWidget* box) {
    // The caption is created without a parent. The grid is already set on its group box, so adding
    // the label makes it a child of that box, which then deletes it.
    g->addWidget(new QLabel(caption), r, 0);
    g->addWidget(box, r, 1);
}

}  // namespace

Fquibo::Fquibo(Machine& machine, QWidget* parent) : QDialog(parent), m(machine), service(machine) {
    setObjectName("Fquibo");
    setWindowTitle("QUIBO ");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* ports = new QGroupBox("in/out port", this);
    auto* pg = new QGridLayout(ports);
    Text1 = text_box("Text1", ports);
    Text2 = text_box("Text2", ports);
    Command1 = button("Command1", "IN", ports);
    Command2 = button("Command2", "OUT", ports);
    row(pg, 0, "Port:", Text1);
    row(pg, 1, "Byte:", Text2);
    pg->addWidget(Command1, 0, 2);
    pg->addWidget(Command2, 1, 2);

    auto* xfer = new QGroupBox("xfer_quibo", this);
    auto* xg = new QGridLayout(xfer);
    Combo1 = new QComboBox(xfer);
    Combo1->setObjectName("Combo1");
    Combo1->setEditable(true);
    // A typed number is used as it stands and does not join the list when Enter is pressed.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Text4 = text_box("Text4", xfer);
    row(xg, 0, "xfer:", Combo1);
    row(xg, 1, "Ret(Hex):", Text4);

    auto* point = new QGroupBox("port_bit()", this);
    auto* bg = new QGridLayout(point);
    Text3 = text_box("Text3", point);
    Text5 = text_box("Text5", point);
    Combo2 = new QComboBox(point);
    Combo2->setObjectName("Combo2");
    Text6 = text_box("Text6", point);
    row(bg, 0, "Port:", Text3);
    row(bg, 1, "Bit:", Text5);
    row(bg, 2, "Operation:", Combo2);
    row(bg, 3, "Ret:", Text6);

    auto* lamps = new QGroupBox("totem_pole_lamp", this);
    // Radio buttons exclude each other within one parent. The three colours share this box and the
    // blue pair has its own, so choosing a blue option leaves the red, green or yellow choice
    // alone.
    auto* lg = new QVBoxLayout(lamps);
    REDlamp = option("REDlamp", "RED", lamps);
    GREENlamp = option("GREENlamp", "GREEN", lamps);
    YELLOWlamp = option("YELLOWlamp", "YELLOW", lamps);
    for (auto* o : {REDlamp, GREENlamp, YELLOWlamp}) lg->addWidget(o);

    auto* blue = new QGroupBox(this);
    auto* blg = new QVBoxLayout(blue);
    Option1 = option("Option1", "BLUE", blue);
    BLUElamp = option("BLUElamp", "BLUE OFF", blue);
    blg->addWidget(Option1);
    blg->addWidget(BLUElamp);

    Command3 = button("Command3", "Check Main Air", this);
    SSCheck1 = new QCheckBox("  lights", this);
    SSCheck1->setObjectName("SSCheck1");
    SSCommand1 = button("SSCommand1", "&Read Port Dir.", this);
    SSCommand2 = button("SSCommand2", "&Auto Set Port Dir.", this);
    SSCommand3 = button("SSCommand3", "Qui&bo Status", this);
    SSCommand4 = button("SSCommand4", "&Kill Quibo", this);
    SSCommand5 = button("SSCommand5", "&Exit", this);
    SSCommand6 = button("SSCommand6", "&Help", this);
    Ret = text_box("Ret", this);
    // Lifts the width limit that text_box sets, so that this box can stretch across its row.
    Ret->setMaximumWidth(QWIDGETSIZE_MAX);
    Ret->setMinimumWidth(220);

    auto* top = new QGridLayout(this);
    top->addWidget(ports, 0, 0);
    top->addWidget(xfer, 0, 1);
    top->addWidget(point, 1, 0);
    auto* lamp_column = new QVBoxLayout;
    lamp_column->addWidget(lamps);
    lamp_column->addWidget(blue);
    top->addLayout(lamp_column, 1, 1);
    auto* buttons = new QGridLayout;
    buttons->addWidget(Command3, 0, 0);
    buttons->addWidget(SSCheck1, 0, 1);
    buttons->addWidget(SSCommand1, 1, 0);
    buttons->addWidget(SSCommand2, 1, 1);
    buttons->addWidget(SSCommand3, 2, 0);
    buttons->addWidget(SSCommand4, 2, 1);
    buttons->addWidget(SSCommand6, 3, 0);
    buttons->addWidget(SSCommand5, 3, 1);
    top->addLayout(buttons, 2, 0, 1, 2);
    auto* ret_row = new QHBoxLayout;
    ret_row->addWidget(new QLabel("Ret:"));
    ret_row->addWidget(Ret, 1);
    top->addLayout(ret_row, 3, 0, 1, 2);

    // Load.
    Text1->clear();
    Text2->clear();
    Text6->clear();
    Text3->setText("1");
    Text5->setText("1");
    Combo2->addItems({"BIT_ON", "BIT_OFF", "STATUS", "TOGGLE"});
    // The position in the list is the operation number given to the service: 0 for BIT_ON, 1 for
    // BIT_OFF, 2 for STATUS and 3 for TOGGLE. The window starts on BIT_OFF.
    Combo2->setCurrentIndex(1);
    // The list runs from 90 to 120, so index 1 below preselects 91.
    for (int c = 90; c <= 120; ++c) Combo1->addItem(QString::number(c));
    Combo1->setCurrentIndex(1);

    // A key press acts on the boxes as they are before its character enters them.
    Text3->installEventFilter(this);
    Text5->installEventFilter(this);
    Combo1->installEventFilter(this);

    connect(Command1, &QPushButton::clicked, this, &Fquibo::in_click);
    connect(Command2, &QPushButton::clicked, this, &Fquibo::out_click);
    // Connected only after the list is filled and its index set; made earlier, the connection
    // would run a point operation while the window is still being built.
    connect(Combo2, &QComboBox::currentIndexChanged, this, &Fquibo::point_operation);
    connect(REDlamp, &QRadioButton::clicked, this, [this] { lamp(1, true); });
    connect(GREENlamp, &QRadioButton::clicked, this, [this] { lamp(2, true); });
    connect(YELLOWlamp, &QRadioButton::clicked, this, [this] { lamp(3, true); });
    // This option passes false, so its answer is not shown and Ret keeps its earlier text; the
    // other lamp options show theirs.
    connect(Option1, &QRadioButton::clicked, this, [this] { lamp(5, false); });
    connect(BLUElamp, &QRadioButton::clicked, this, [this] { lamp(6, true); });
    connect(Command3, &QPushButton::clicked, this, [this] { board_command(Ret, [this] { return service.air(); }); });
    connect(SSCheck1, &QCheckBox::clicked, this, [this](bool ticked) {
        const auto answer = service.gantry_light(ticked);
        // Without an answer the tick goes back to what it was before the click. setChecked does
        // not emit clicked, so this does not send a second command.
        if (!answer) SSCheck1->setChecked(!ticked);
        show_answer(Ret, answer);
    });
    connect(SSCommand1, &QPushButton::clicked, this,
            [this] { board_command(Ret, [this] { return service.port_directions(); }); });
    connect(SSCommand2, &QPushButton::clicked, this, [this] {
        board_command(nullptr, [this] {
            service.set_up_ports();
            // This command has nothing to show, so it returns an empty answer and names no box.
            return std::optional<std::string>();
        });
    });
    connect(SSCommand3, &QPushButton::clicked, this,
            [this] { board_command(Ret, [this] { return service.status(); }); });
    connect(SSCommand4, &QPushButton::clicked, this,
            [this] { board_command(Ret, [this] { return service.presence(); }); });
    connect(SSCommand5, &QPushButton::clicked, this, &Fquibo::exit_click);
    connect(SSCommand6, &QPushButton::clicked, this, [this] { m.ContextIDs.show_help_topic(kHelpTopic); });
}

// Keys that carry no text, such as the arrows, start nothing. The command runs first and the key
// is then passed on, so it works with the old entry: with 1 in Text3, typing 2 after it runs the
// operation on port 1, and only then does the box read 12.
bool Fquibo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->text().isEmpty()) {
        if (watched == Combo1)
            xfer_key();
        else if (watched == Text3 || watched == Text5)
            point_operation();
    }
    return QDialog::eventFilter(watched, event);
}

void Fquibo::paintEvent(QPaintEvent* event) {
    // Repeated on every paint, so the help owner is set to this window again whenever it is
    // redrawn.
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QDialog::paintEvent(event);
}

void Fquibo::closeEvent(QCloseEvent* event) {
    if (!exiting_)
        event->ignore();  // no close box: only Exit closes
    else
        QDialog::closeEvent(event);
}

void Fquibo::in_click() { show_answer(Text2, service.in(typed(Text1->text()))); }

// The answer goes into the same box the byte was typed into, replacing it if there is one.
void Fquibo::out_click() { show_answer(Text2, service.out(typed(Text1->text()), typed(Text2->text()))); }

// A call while the service is busy is dropped, not queued, and leaves the boxes unchanged. The
// command runs inside this call, so the answer is ready when it returns.
void Fquibo::board_command(QLineEdit* answer_box, const std::function<std::optional<std::string>()>& command) {
    if (service.busy()) return;
    // The box typed into keeps its focus, which the hold would move on.
    QPointer<QWidget> focus = QApplication::focusWidget();
    std::optional<std::string> answer;
    {
        // The list of controls that stay usable is empty, so Exit is held too. The block ends the
        // hold before the focus is set back.
        const FunctionHold hold(this, {});
        answer = command();
    }
    // Only a widget of this window gets its focus back; one in another window is left alone.
    if (focus && isAncestorOf(focus)) focus->setFocus();
    if (answer_box) show_answer(answer_box, answer);
}

void Fquibo::xfer_key() {
    board_command(Text4, [this] { return service.xfer(typed(Combo1->currentText())); });
}

// Reached both from a new choice in Combo2 and from key presses in the port and bit boxes. It
// calls the service without holding the window.
void Fquibo::point_operation() {
    show_answer(Text6, service.point(typed(Text3->text()), typed(Text5->text()), Combo2->currentIndex()));
}

void Fquibo::lamp(int16_t command, bool show) {
    board_command(show ? Ret : nullptr, [this, command] { return service.lamp(command); });
}

void Fquibo::exit_click() {
    // Exit is refused during a command rather than remembered, so the user has to click it again
    // afterwards.
    if (service.busy()) return;
    m.ContextIDs.quit_help();
    // Set before accept, so that a close event from here on is let through.
    exiting_ = true;
    accept();
}
