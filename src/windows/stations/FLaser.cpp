/*
 * Builds the marker service window on three tabs and keeps it in step with ShuttleService. The
 * binder ties most controls to the service's own, and sync copies the rest: title, tab visibility,
 * lamps and grid. Buttons wrapped in held run through run_function, which holds the window while
 * the service works and syncs afterwards. The service also calls sync itself through its changed
 * hook. Showing the window loads the service and starts the timer; closing it undoes both, with
 * loaded_ guarding against a second load or unload.
 */
#include "windows/stations/FLaser.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <utility>

#include "machine/Machine.h"
#include "windows/core/QtHelpEngine.h"
#include "windows/core/ControlHelpers.h"
#include "windows/core/FunctionHold.h"

namespace {

using controls::q;

}  // namespace

FLaser::FLaser(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m(m),
      service_(m) {
    setObjectName("FLaser");
    setModal(true);
    setFixedSize(560, 420);
    ShuttleService& s = service_;

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    SSTab1->setGeometry(6, 6, 548, 360);
    for (int i = 0; i < 3; ++i) {
        pages_[static_cast<size_t>(i)] = new QWidget;
        pages_[static_cast<size_t>(i)]->setObjectName(QString("SSTab1(%1)").arg(i));
        // The tab widget takes over the page. The caption is read just once, here; sync later
        // changes only whether the tab is visible.
        SSTab1->addTab(pages_[static_cast<size_t>(i)], q(s.tabs[static_cast<size_t>(i)].caption));
    }

    // Page 0: home and positions.
    QWidget* home = bound_.frame(pages_[0], "SSFrame1", QRect(4, 4, 200, 320), s.SSFrame1);
    bound_.label(home, "h", QRect(8, 22, 100, 18), s.Text1);
    bound_.field(home, "Text1", QRect(110, 20, 80, 22), s.Text1);
    bound_.button(home, "SSCommand2", QRect(8, 48, 182, 28), s.SSCommand2,
                  held([this] { service_.SSCommand2_Click(); }));
    for (int i = 0; i < 8; ++i)
        bound_.field(home, QString("Text6(%1)").arg(i), QRect(8, 82 + i * 28, 182, 24),
                     s.Text6[static_cast<size_t>(i)]);

    QWidget* pos = bound_.frame(pages_[0], "SSFrame3", QRect(210, 4, 330, 320), s.SSFrame3);
    // Maps each row to its caption in Label4: row 3 is titled by Label4[7], though its field is
    // Text3[3] and its button passes 3.
    const std::array<int, 4> titles{6, 0, 1, 7};
    for (int i = 0; i < 4; ++i) {
        const int y = 20 + i * 46;
        bound_.label(pos, QString("Label4(%1)").arg(titles[static_cast<size_t>(i)]), QRect(8, y, 180, 16),
                     s.Label4[static_cast<size_t>(titles[static_cast<size_t>(i)])]);
        bound_.field(pos, QString("Text3(%1)").arg(i), QRect(8, y + 18, 90, 22), s.Text3[static_cast<size_t>(i)]);
        auto* go = controls::button(pos, QString("Command1(%1)").arg(i), QRect(104, y + 16, 40, 26));
        go->setText("Go");
        connect(go, &QPushButton::clicked, this, held([this, i] { service_.Command1_Click(i); }));
    }
    // Only the index reaches the service, not the text, so this order must agree with what
    // SSCommand8_Click does for each index. The buttons form two rows of three: index 4 lies at x
    // = 212, y = 68.
    static constexpr std::array<const char*, 6> kJogs{"+.1", "+.01", "+.001", "-.001", "-.01", "-.1"};
    for (int i = 0; i < 6; ++i) {
        auto* b = controls::button(pos, QString("SSCommand8(%1)").arg(i),
                                   QRect(156 + (i % 3) * 56, 36 + (i / 3) * 32, 52, 28));
        b->setText(kJogs[static_cast<size_t>(i)]);
        b->setToolTip("Shuttle Position");
        connect(b, &QPushButton::clicked, this, held([this, i] { service_.SSCommand8_Click(i); }));
    }
    struct Cup {
        const char* name;
        int title;
        ShuttleService::Switch* sw;
    };
    // The order is tied to the tests on i in the callback below: moving an entry here without
    // moving its test would connect a switch to another one's handler. The title is an index into
    // Label4.
    const std::array<Cup, 4> cups{{{"SSRibbon6", 3, &s.SSRibbon6},
                                   {"SSRibbon7", 2, &s.SSRibbon7},
                                   {"SSRibbon1", 4, &s.SSRibbon1},
                                   {"SSRibbon2", 5, &s.SSRibbon2}}};
    for (int i = 0; i < 4; ++i) {
        const Cup& c = cups[static_cast<size_t>(i)];
        bound_.label(pos, QString("Label4(%1)").arg(c.title), QRect(156, 110 + i * 30, 110, 18),
                     s.Label4[static_cast<size_t>(c.title)]);
        // The switches call the service directly, without the busy test and the hold that
        // run_function adds.
        bound_.ribbon(pos, c.name, QRect(270, 106 + i * 30, 50, 26), *c.sw, [this, i](bool on) {
            if (i == 0) service_.SSRibbon6_Click(on);
            if (i == 1) service_.SSRibbon7_Click(on);
            if (i == 2) service_.SSRibbon1_Click(on);
            if (i == 3) service_.SSRibbon2_Click(on);
        });
    }
    bound_.button(pos, "SSCommand9", QRect(156, 240, 164, 28), s.SSCommand9,
                  held([this] { service_.SSCommand9_Click(); }));

    // Page 1: marker and tape output.
    QWidget* marker = bound_.frame(pages_[1], "SSFrame2", QRect(4, 4, 330, 320), s.SSFrame2);
    bound_.label(marker, "Label1", QRect(8, 22, 120, 18), s.Label1);
    bound_.field(marker, "Text4", QRect(130, 20, 180, 22), s.Text4);
    bound_.label(marker, "Label2", QRect(8, 50, 120, 18), s.Label2);
    QLineEdit* retries = bound_.field(marker, "Text5", QRect(130, 48, 60, 22), s.Text5);
    connect(retries, &QLineEdit::textEdited, this, [this] { service_.Text5_Change(); });
    bound_.label(marker, "Label3", QRect(8, 78, 120, 18), s.Label3);
    bound_.field(marker, "Text7", QRect(130, 76, 60, 22), s.Text7);
    bound_.field(marker, "Text2", QRect(8, 106, 310, 120), s.Text2);
    bound_.button(marker, "SSCommand7", QRect(8, 240, 150, 30), s.SSCommand7,
                  held([this] { service_.SSCommand7_Click(); }));
    bound_.button(marker, "SSCommand4", QRect(168, 240, 150, 30), s.SSCommand4,
                  held([this] { service_.SSCommand4_Click(); }));
    QWidget* tape = bound_.frame(pages_[1], "Frame1", QRect(340, 4, 200, 320), s.Frame1);
    bound_.field(tape, "Text8", QRect(8, 22, 184, 22), s.Text8);
    Grid1 = new QTableWidget(7, 2, tape);
    Grid1->setObjectName("Grid1");
    Grid1->setGeometry(8, 50, 184, 180);
    // Integer division gives column widths of 53 and 106 pixels.
    Grid1->setColumnWidth(0, 800 / 15);
    Grid1->setColumnWidth(1, 1600 / 15);
    bound_.button(tape, "SSCommand10", QRect(8, 240, 184, 28), s.SSCommand10,
                  held([this] { service_.SSCommand10_Click(); }));
    bound_.button(tape, "SSCommand11", QRect(8, 274, 184, 28), s.SSCommand11,
                  held([this] { service_.SSCommand11_Click(); }));

    // Page 2: the digital-I/O labeller's signals.
    auto* signals_frame = new QGroupBox("Remote Control Signals", pages_[2]);
    signals_frame->setObjectName("Frame2");
    signals_frame->setGeometry(4, 4, 260, 120);
    // Each signal is a green and a white lamp at one place; the one that shows its state is shown.
    for (int i = 0; i < 4; ++i) {
        auto* lamp = new QLabel(signals_frame);
        lamp->setObjectName(QString("Shape%1").arg(i + 1));
        // Lamps 0 and 1 share the place at y = 24, lamps 2 and 3 the one at y = 54. Even ones are
        // green and odd ones white, and sync relies on this numbering.
        lamp->setGeometry(8, 24 + (i / 2) * 30, 20, 20);
        lamp->setStyleSheet(i % 2 == 0 ? "background: lime; border: 1px solid black;"
                                       : "background: white; border: 1px solid black;");
        Shape[static_cast<size_t>(i)] = lamp;
    }
    for (const auto& [y, title] : {std::pair{24, "Print/Apply Signal"}, std::pair{54, "Busy Signal"}}) {
        auto* caption = new QLabel(title, signals_frame);
        caption->setGeometry(36, y, 200, 20);
    }
    bound_.button(signals_frame, "Command2", QRect(8, 84, 120, 28), s.Command2,
                  held([this] { service_.Command2_Click(); }));
    for (const auto& [name, title] : {std::pair{"Frame3", "Label Data File"}, std::pair{"Frame4", "Labeler Control"}}) {
        auto* g = new QGroupBox(title, pages_[2]);
        g->setObjectName(name);
        // name is a plain character pointer, so one side is made a std::string to compare the text
        // and not the addresses. Frame3 goes to (270, 4), Frame4 to (4, 130).
        g->setGeometry(name == std::string("Frame3") ? 270 : 4, name == std::string("Frame3") ? 4 : 130, 260, 100);
    }

    bound_.button(this, "SSCommand6", QRect(6, 378, 120, 34), s.SSCommand6,
                  held([this] { service_.SSCommand6_Click(); }));
    // This button and the next two call their functions directly, without run_function's busy test
    // or a hold of their own.
    bound_.button(this, "SSCommand5", QRect(132, 378, 120, 34), s.SSCommand5, [this] { service_.SSCommand5_Click(); });
    bound_.button(this, "SSCommand3", QRect(308, 378, 120, 34), s.SSCommand3, [this] { service_.SSCommand3_Click(); });
    bound_.button(this, "SSCommand1", QRect(434, 378, 120, 34), s.SSCommand1, [this] { unload(); });

    // The timer only gets its interval here; load starts it and unload stops it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { service_.Timer1_Timer(); });
    // Set last, because sync touches the tabs, the lamps and the grid, which must all exist by
    // then.
    service_.changed = [this] { sync(); };
}

// The hook is cleared first, so that unloading the service cannot call sync on a window that is
// being destroyed. The unload here covers a window that went away without passing through
// FLaser::unload.
FLaser::~FLaser() {
    service_.changed = nullptr;
    if (loaded_) service_.unload();
}

void FLaser::show_modal(Machine& m, QWidget* parent) {
    FLaser w(m, parent);
    w.exec();
}

void FLaser::install(Machine& m) {
    // The window is made anew at each call and destroyed when its exec returns, so no state of it
    // carries over to the next opening.
    m.service_windows.FLaser = [&m] { show_modal(m); };
}

void FLaser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once, so loaded_ keeps a running service from being loaded
    // again. After an unload the next showing does load it.
    if (!loaded_) load();
}

void FLaser::paintEvent(QPaintEvent* event) {
    // Repeated at each paint, so the window drawn last owns the help.
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QDialog::paintEvent(event);
}

void FLaser::closeEvent(QCloseEvent* event) {
    // The title bar's close button takes the same path as SSCommand1.
    unload();
    event->accept();
}

void FLaser::load() {
    loaded_ = true;
    service_.load();
    Timer1->start();
    sync();
}

void FLaser::unload() {
    Timer1->stop();
    if (loaded_) {
        // Cleared before the service unloads, so that neither a nested call nor the destructor
        // unloads it a second time.
        loaded_ = false;
        service_.unload();
    }
    done(Accepted);
}

// The function is moved into the returned closure, which outlives this call as a button's handler.
// The closure also keeps this window's pointer.
std::function<void()> FLaser::held(std::function<void()> function) {
    return [this, function = std::move(function)] { run_function(function); };
}

void FLaser::run_function(const std::function<void()>& function) {
    // A press that arrives while the service is busy is dropped, not queued.
    if (service_.busy()) return;
    {
        FunctionHold hold(this, {});
        // hold_ points at a local object, so it must be null again before the block ends; sync
        // would otherwise use a dead hold. While it is set, a sync that the function triggers can
        // renew the hold.
        hold_ = &hold;
        function();
        hold_ = nullptr;
    }
    // The logic may have changed a control meanwhile.
    sync();
}

void FLaser::sync() {
    const ShuttleService& s = service_;
    setWindowTitle(q(s.caption));
    bound_.refresh();
    // Must follow refresh, so that the control states it writes do not end the hold while a
    // function still runs.
    if (hold_) hold_->reapply();
    for (int i = 0; i < 3; ++i) SSTab1->setTabVisible(i, s.tabs[static_cast<size_t>(i)].visible);
    for (size_t i = 0; i < Shape.size(); ++i) {
        // The first pair follows the print/apply lamp, the second the busy lamp. When a signal is
        // on, its even, green lamp shows and the odd, white one hides, so exactly one of each pair
        // is set visible.
        const bool on = i < 2 ? s.print_apply_lamp() : s.busy_lamp();
        Shape[i]->setVisible(i % 2 == 0 ? on : !on);
    }
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 2; ++c) {
            const QString text = q(s.Grid1[static_cast<size_t>(r)][static_cast<size_t>(c)]);
            QTableWidgetItem* item = Grid1->item(r, c);
            // A cell has no item until the first sync; the table owns the one it is given. Later
            // passes write only cells whose text differs, which saves repaints.
            if (!item)
                Grid1->setItem(r, c, new QTableWidgetItem(text));
            else if (item->text() != text)
                item->setText(text);
        }
}
