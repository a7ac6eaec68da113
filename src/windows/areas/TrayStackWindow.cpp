/*
 * Gives the tray stack windows their common part: sensor and line display, homing, three positions
 * with jog buttons, output switches, saving and closing. The service holds the state and does the
 * work; it calls changed, and refresh copies its texts into the boxes. Derived constructors add
 * controls through command, output_switch and label_at, and load later fills captions and switch
 * states. Movements and cycles go through run_function, which lets one run at a time.
 */
#include "windows/areas/TrayStackWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "machine/Machine.h"
#include "windows/core/ControlHelpers.h"
#include "windows/core/FunctionHold.h"
#include "windows/core/QtHelpEngine.h"

namespace {

using controls::q;

}  // namespace

TrayStackWindow::TrayStackWindow(Machine& m, const Unit& unit, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), service(m, unit), m(m) {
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
    static constexpr int16_t kPositionTexts[] = {457, 451, 452};
    for (int i = 0; i < 3; ++i) {
        // Label numbers differ from position numbers: position 0 has Label4(6), while 1 and 2 have
        // Label4(0) and Label4(1).
        label_at(kPositionLabels[i], kPositionTexts[i], QRect(250, 10 + i * 28, 80, 20));
        auto* e = new QLineEdit(this);
        e->setObjectName(QString("Text3(%1)").arg(i));
        e->setGeometry(332, 8 + i * 28, 80, 22);
        // QLineEdit has no clicked signal, so eventFilter watches for the mouse press that selects
        // a position.
        e->installEventFilter(this);
        Text3[static_cast<size_t>(i)] = e;
    }
    static constexpr const char* kJogCaptions[] = {"+0.1", "+0.01", "+0.001", "-0.001", "-0.01", "-0.1"};
    for (int k = 0; k < 6; ++k) {
        auto* b = new QPushButton(kJogCaptions[k], this);
        b->setObjectName(QString("SSCommand8(%1)").arg(k));
        b->setGeometry(424, 8 + k * 30, 88, 26);
        b->setAutoDefault(false);
        // The button's index is what the service receives: 0 to 2 are the positive steps and 3 to
        // 5 the negative ones.
        connect(b, &QPushButton::clicked, this, [this, k] { jog(k); });
        SSCommand8[static_cast<size_t>(k)] = b;
    }

    // Save, Help and Exit at the right of the bottom row; the cycles take the places before them.
    SSCommand5 = command("SSCommand5", 370, QRect(284, 300, 88, 40));
    SSCommand3 = command("SSCommand3(1)", 9, QRect(376, 300, 88, 40));
    SSCommand1 = command("SSCommand1(0)", 8, QRect(468, 300, 88, 40));

    connect(SSCommand2, &QPushButton::clicked, this, &TrayStackWindow::home_click);
    connect(SSCommand5, &QPushButton::clicked, this, &TrayStackWindow::save_click);
    connect(SSCommand3, &QPushButton::clicked, this, [this] { service.show_help(); });
    connect(SSCommand1, &QPushButton::clicked, this, &TrayStackWindow::exit_click);

    service.changed = [this] { refresh(); };
    idle_pump_.setInterval(100);
    // Handles pending work every 100 ms between load and unload, but leaves the pump alone while a
    // cycle is running.
    connect(&idle_pump_, &QTimer::timeout, this, [this] {
        if (!service.busy()) this->m.pump.process_pending();
    });
}

TrayStackWindow::~TrayStackWindow() {
    // The callback captures this window, so it is cut before unload; a change told during
    // unloading then cannot reach refresh.
    service.changed = nullptr;
    if (service.loaded()) unload();
}

// res_text: 8 9 370 450 451 452 457 458
std::string TrayStackWindow::text(int16_t number) { return service.text(number); }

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
    // In a dialog, Enter in a line edit would otherwise also press an auto-default button, and
    // here that could start a cycle.
    b->setAutoDefault(false);
    caption(b, caption_text);
    return b;
}

QPushButton* TrayStackWindow::output_switch(const char* name, int label, int16_t caption_text, int16_t output,
                                            QRect place) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setCheckable(true);
    b->setAutoDefault(false);
    // QRect's right edge is left + width - 1, so a switch at x 250 with width 60 gets its label at
    // 309 + 8 = 317.
    label_at(label, caption_text, QRect(place.right() + 8, place.top() + 3, 150, 20));
    connect(b, &QPushButton::clicked, this, [this, b, output](bool pressed) {
        // The click has already flipped the button, so a refusal flips it back. setChecked emits
        // toggled but not clicked: the caption follows and the output is not switched again.
        if (!service.switch_output(output, pressed)) b->setChecked(!pressed);
    });
    connect(b, &QPushButton::toggled, b, [b](bool on) { b->setText(on ? "ON" : "OFF"); });
    b->setText("OFF");
    // Remembered so that load can set the button from the output's actual state.
    switches_.push_back({b, output});
    return b;
}

// ---- Load and close ---------------------------------------------------------------------------

void TrayStackWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!service.loaded()) load();
}

void TrayStackWindow::paintEvent(QPaintEvent* event) {
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QDialog::paintEvent(event);
}

void TrayStackWindow::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

void TrayStackWindow::load() {
    exiting_ = false;
    // Comes first, because the lift check and the position texts below are read from the service.
    service.load();
    idle_pump_.start();
    if (service.lift())
        for (size_t i = 0; i < Text3.size(); ++i) Text3[i]->setText(q(service.position_texts[i]));
    load_more();
    setWindowTitle(q(text(service.unit().caption_text)));
    for (const auto& c : captions_) {
        // qobject_cast gives null for the wrong type, so an entry is filled either as a label or
        // as a button.
        if (auto* l = qobject_cast<QLabel*>(c.control)) l->setText(q(text(c.text)));
        if (auto* b = qobject_cast<QPushButton*>(c.control)) b->setText(q(text(c.text)));
    }
    // A bit of 0 counts as switched on. Only toggled fires here, so showing the state does not
    // switch an output.
    for (const auto& s : switches_) s.ribbon->setChecked(m.Mquibo.io_bit(s.output, 2) == 0);
}

void TrayStackWindow::unload() {
    // Stopped before the service unloads, so the timer no longer drives the pump for a closed
    // window.
    idle_pump_.stop();
    service.unload();
}

void TrayStackWindow::exit_click() {
    // A cycle running by hand ends first.
    if (service.busy()) return;
    if (service.loaded()) unload();
    // closeEvent ignores a close without this flag, so it is set before accept.
    exiting_ = true;
    accept();
}

// Leaves the position boxes out, so a position being typed is not overwritten by a change of
// sensor or lines.
void TrayStackWindow::refresh() {
    Text1->setText(q(service.sensor_text));
    for (size_t i = 0; i < Text6.size(); ++i) Text6[i]->setText(q(service.line_texts[i]));
}

bool TrayStackWindow::run_function(const std::function<void()>& function) {
    if (service.busy()) return false;
    // Lives until the function returns, so the hold covers the whole run.
    const FunctionHold hold(this, {});
    function();
    // Means only that the function was called; callers that need its outcome capture a flag of
    // their own.
    return true;
}

void TrayStackWindow::home_click() {
    run_function([this] { service.home(); });
}

// ---- Positions --------------------------------------------------------------------------------

bool TrayStackWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < 3; ++i)
            if (watched == Text3[static_cast<size_t>(i)]) select_position(i);
    }
    // The press is passed on, so the box still takes focus and places its cursor.
    return QDialog::eventFilter(watched, event);
}

void TrayStackWindow::select_position(int index) {
    bool moved = false;
    run_function([this, index, &moved] { moved = service.select_position(index); });
    // Rewritten only after the service reports success; a refused or failed move leaves the box as
    // it was.
    if (moved) Text3[static_cast<size_t>(index)]->setText(q(service.position_texts[static_cast<size_t>(index)]));
}

void TrayStackWindow::jog(int index) {
    bool jogged = false;
    run_function([this, index, &jogged] { jogged = service.jog(index); });
    if (jogged) {
        // The selected position is used as an index only after a successful jog.
        const auto p = static_cast<size_t>(service.SelectedPosition);
        Text3[p]->setText(q(service.position_texts[p]));
    }
}

// ---- Save -------------------------------------------------------------------------------------

void TrayStackWindow::save_click() {
    std::array<std::string, 3> positions;
    // Takes the texts as the boxes show them, so typed positions are saved as well as jogged ones.
    for (size_t i = 0; i < 3; ++i) positions[i] = Text3[i]->text().toStdString();
    std::vector<TrayStackService::Saved> more;
    // Turns each box of the derived window into its text and record number, so the service needs
    // no widgets.
    for (const Saved& s : more_saved()) more.push_back({s.box->text().toStdString(), s.record});
    service.save(positions, more);
}
