/*
 * Shows the production loop's deck drawing, figures and buttons, and passes clicks on to the
 * loop's logic. The logic draws on canvas_; RunPicture::flush() finds what changed and repaints
 * just that. load() hands the logic its hooks and the canvas, unload() takes them back, and
 * loaded_ tells which state holds. Run blocks in its click handler until the loop ends, so during
 * a run the other handlers are called from within it. After a handler, sync() copies the logic's
 * button states into the controls. Machine timers are driven by idle_pump_ when no loop is active.
 */
#include "windows/run/Frunning.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "machine/Machine.h"
#include "windows/core/ControlHelpers.h"
#include "windows/core/QtHelpEngine.h"
#include "run/ProductionLoop.h"

using controls::px;
using controls::q;

namespace {
// The deck picture: 41.5 x 26.25 inches at 200 twips an inch.
constexpr int kPictureWidth = px(8300);
constexpr int kPictureHeight = px(5250);
constexpr int kRefreshMs = 500;
constexpr int kViewMs = 40;

// The logic ends its lines in a carriage return; a label breaks at a line feed.
QString lines(const std::string& s) {
    QString t = q(s);
    t.replace('\r', '\n');
    return t;
}
QColor palette_colour(int n) {
    const Rgb c = qb_color(n);
    return QColor(c.r, c.g, c.b);
}
}  // namespace

RunPicture::RunPicture(QWidget* parent, const QtCanvas& canvas) : QWidget(parent), canvas_(canvas) {
    setObjectName("Picture1");
    // Qt leaves out erasing the background, which works only because paintEvent() fills the whole
    // exposed rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    shown_ = QImage(canvas.image().size(), canvas.image().format());
    shown_.fill(Qt::black);
}

// Compares the canvas with shown_, the copy on the screen, and brings that copy up to date inside
// the smallest rectangle holding all differences. The drawing counter spares the comparison when
// nothing was drawn.
QRect RunPicture::flush() {
    const QImage& now = canvas_.image();
    // Rows can only be compared when both images have the same layout; otherwise the whole image
    // is taken over.
    if (now.size() != shown_.size() || now.format() != shown_.format()) {
        shown_ = now.copy();
        compared_ = canvas_.drawings();
        update();
        return rect();
    }
    // Nothing drawn since the last look: the picture has not changed.
    if (canvas_.drawings() == compared_) return {};
    compared_ = canvas_.drawings();
    // The rows and columns that differ from what is on the screen.
    const int w = now.width();
    // Four bytes a pixel: the comparison reads each pixel as a uint32_t, so the canvas must keep a
    // 32-bit format.
    const size_t row_bytes = static_cast<size_t>(w) * 4;
    int top = -1, bottom = -1, left = w, right = -1;
    for (int y = 0; y < now.height(); ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(now.constScanLine(y));
        const auto* b = reinterpret_cast<const uint32_t*>(shown_.constScanLine(y));
        // Equal rows are passed over whole. If row 10 differs in columns 5 to 8 and row 12 in
        // column 20, the result spans columns 5 to 20 and rows 10 to 12.
        if (std::memcmp(a, b, row_bytes) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int l = 0;
        while (l < w && a[l] == b[l]) ++l;
        // The row is known to differ, so l stopped at a differing pixel and r cannot run below it.
        int r = w - 1;
        while (r > l && a[r] == b[r]) --r;
        left = std::min(left, l);
        right = std::max(right, r);
    }
    if (top < 0) return {};
    const QRect changed(QPoint(left, top), QPoint(right, bottom));
    for (int y = changed.top(); y <= changed.bottom(); ++y)
        std::memcpy(shown_.scanLine(y) + changed.left() * 4, now.constScanLine(y) + changed.left() * 4,
                    static_cast<size_t>(changed.width()) * 4);
    update(changed);
    return changed;
}

// Paints from shown_ and not from the canvas, so an exposed area does not show drawing that
// flush() has yet to take over.
void RunPicture::paintEvent(QPaintEvent* event) {
    last_painted = event->rect();
    QPainter p(this);
    p.drawImage(event->rect(), shown_, event->rect());
}

Frunning::Frunning(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m(m),
      canvas_(kPictureWidth, kPictureHeight),
      idle_pump_(
          m.pump, [this] { return !this->m.run.run_loop_active; },
          [this] {
              // Picture1 is still null when this lambda is made; load() starts idle_pump_ after
              // the constructor has set it.
              Picture1->flush();
              sync();
          },
          this) {
    setObjectName("Frunning");
    setWindowTitle("RUN ");
    setFixedSize(kPictureWidth + 276, kPictureHeight + 16);

    Picture1 = new RunPicture(this, canvas_);
    Picture1->setGeometry(8, 8, kPictureWidth, kPictureHeight);

    const auto on_picture = [this](const char* name, QRect place) {
        auto* l = new QLabel(Picture1);
        l->setObjectName(name);
        l->setGeometry(place);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    Label3 = on_picture("Label3", QRect(8, 6, 260, 20));
    Label3->setText("SAFETY SHIELDS DISABLED!!");
    Label3->setStyleSheet("color: red; font-weight: bold;");
    // Percentage and times at the lower right, where the deck has no places.
    Label2 = on_picture("Label2", QRect(kPictureWidth - 260, kPictureHeight - 52, 252, 20));
    Label2->setStyleSheet("color: white;");
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge1 = new QProgressBar(Picture1);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setGeometry(kPictureWidth - 260, kPictureHeight - 28, 252, 20);
    Gauge1->setRange(0, 100);

    const int x = kPictureWidth + 16;
    const int wide = 252;
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(x, 8, wide, 56);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4 = new QLabel(this);
    Label4->setObjectName("Label4");
    Label4->setGeometry(x, 68, wide, 64);
    Label4->setTextFormat(Qt::PlainText);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Gauge2 = new QProgressBar(this);
    Gauge2->setObjectName("Gauge2");
    Gauge2->setGeometry(x, 136, wide, 22);
    Gauge2->setRange(0, RunFigures::kRateGaugeMax);
    Gauge2->setFormat("%v");
    // A progress bar has no double-click signal, so eventFilter() picks the event out.
    Gauge2->installEventFilter(this);

    const auto button = [this](const char* name, QRect place) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setGeometry(place);
        // Buttons in a dialog are auto-default; with this off, Enter does not press the focused
        // one.
        b->setAutoDefault(false);
        return b;
    };
    const int half = (wide - 4) / 2;
    // half is 124, so cell(1, 2) lies at x + 128, 248 and is 124 by 34.
    const auto cell = [&](int col, int row) { return QRect(x + col * (half + 4), 168 + row * 40, half, 34); };
    SSCommand3 = button("SSCommand3", cell(0, 0));
    SSCommand2 = button("SSCommand2", cell(1, 0));
    SSCommand81 = button("SSCommand81", cell(0, 1));
    SSCommand7 = button("SSCommand7", cell(1, 1));
    SSCommand5 = button("SSCommand5", cell(0, 2));
    SSCommand4 = button("SSCommand4", cell(1, 2));
    SSCommand6 = button("SSCommand6", cell(0, 3));
    SSCommand1 = button("SSCommand1", cell(1, 3));
    SSRibbon1 = button("SSRibbon1", QRect(x, 168 + 4 * 40 + 2, half, 28));
    SSRibbon1->setCheckable(true);
    SSRibbon1->setVisible(false);
    Label5 = new QLabel("Tray / Tube    Stop", this);
    Label5->setObjectName("Label5");
    Label5->setGeometry(x + half + 4, 168 + 4 * 40 + 2, half, 28);
    Label5->setVisible(false);

    connect(SSCommand3, &QPushButton::clicked, this, &Frunning::run_click);
    connect(SSCommand2, &QPushButton::clicked, this, &Frunning::stop_click);
    connect(SSCommand1, &QPushButton::clicked, this, &Frunning::exit_click);
    // Wraps a command so that the buttons and the picture are brought up to date even when it
    // failed. what is kept as a pointer, so pass a string literal.
    const auto command = [this](QPushButton* b, const char* what, auto fn) {
        connect(b, &QPushButton::clicked, this, [this, what, fn] {
            guarded(what, fn);
            sync();
            Picture1->flush();
        });
    };
    command(SSCommand81, "Finish", [this] { this->m.Frunning.SSCommand81_Click(); });
    command(SSCommand7, "Clear", [this] { this->m.Frunning.Clear_Click(); });
    command(SSCommand5, "Clear Tray", [this] { this->m.Frunning.SSCommand5_Click(canvas_); });
    command(SSCommand4, "Statistics", [this] { this->m.Frunning.SSCommand4_Click(); });
    command(SSCommand6, "Help", [this] { this->m.Frunning.SSCommand6_Click(); });
    // clicked and not toggled, so the setChecked() in load() does not come back to the logic as an
    // operator's click.
    connect(SSRibbon1, &QPushButton::clicked, this, [this](bool on) {
        guarded("Tray / Tube Stop", [&] { this->m.Frunning.SSRibbon1_Click(on); });
        sync();
    });

    Timer2.interval = kRefreshMs;
    Timer2.handler = [this] { Timer2_Timer(); };
    m.pump.add(Timer2);
    view_timer_.setInterval(kViewMs);
    connect(&view_timer_, &QTimer::timeout, this, [this] {
        Picture1->flush();
        sync();
    });
}

Frunning::~Frunning() {
    // After Exit this is already done; otherwise the logic would keep hooks into a destroyed
    // window.
    if (loaded_) unload();
}

void Frunning::install(Machine& m) {
    m.show_run_window = [&m] {
        Frunning w(m);
        w.exec();
    };
}

// Runs f and turns a std::exception into a log entry and a message; other thrown types pass
// through. The rest of f is lost, but the caller goes on. A "Stop" that throws "x" is logged as
// "Frunning Stop: x".
template <class F>
void Frunning::guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // Nobody expected it: the operator and the event log are told, and the window goes on.
        m.event_log.log_error(std::string("Frunning ") + what + ": " + e.what());
        m.MWzAdds.message_box(m.MWzAdds.res_text(3901, {what, e.what()}), MB_STYLE_OK, m.MWzAdds.res_text(1));
    }
}

void Frunning::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) load();
    activate();
}

void Frunning::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Activation can also change before load() and after unload(), when the logic must not be
    // touched.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && loaded_) activate();
}

void Frunning::load() {
    loaded_ = true;
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    // Off while loading; showEvent() calls activate() afterwards, which turns it on.
    m.pump.enable(Timer2, false);
    ProductionLoop& logic = m.Frunning;

    SSCommand3->setText(q(m.MWzAdds.res_text(264)));
    SSCommand2->setText(q(m.MWzAdds.res_text(263)));
    SSCommand1->setText(q(m.MWzAdds.res_text(8)));
    SSCommand81->setText(q(m.MWzAdds.res_text(268)));
    SSCommand81->setToolTip(q(m.MWzAdds.res_text(600)));
    SSCommand7->setText(q(m.MWzAdds.res_text(267)));
    SSCommand5->setText(q(m.MWzAdds.res_text(266)));
    SSCommand4->setText(q(m.MWzAdds.res_text(265)));
    SSCommand6->setText(q(m.MWzAdds.res_text(9)));
    SSRibbon1->setToolTip(q(logic.SSRibbon1_tooltip()));
    Gauge2->setToolTip(q(m.MWzAdds.res_text(602)));

    // The machine reaches the picture and the window's handlers only while the window exists.
    lease_ = std::make_unique<RunPictureLease>(m, canvas_);
    // In place before logic.load(), so that what it reports while loading arrives here.
    logic.Timer2_Timer = [this] { Timer2_Timer(); };
    logic.show_run_time_status = [this] { show_run_time_status(); };
    logic.switch_Timer2 = [this](bool on) {
        this->m.pump.enable(Timer2, on);
        sync();
    };
    logic.buttons_changed = [this] { sync(); };

    Label4->clear();
    Gauge2->setValue(0);
    guarded("load", [&] { logic.load(canvas_); });
    SSRibbon1->setVisible(logic.SSRibbon1_visible);
    Label5->setVisible(logic.SSRibbon1_visible);
    if (logic.SSRibbon1_visible) SSRibbon1->setChecked(logic.SSRibbon1_value);
    // What the first paint shows: the deck with its figures.
    show_run_time_status();
    sync();
    idle_pump_.start();
}

void Frunning::activate() {
    setWindowTitle(q(m.Frunning.activate()));
    if (!Timer2.enabled()) m.pump.enable(Timer2, true);
}

void Frunning::unload() {
    // Cleared first: changeEvent() and the end of Timer2_Timer() test it before they enable Timer2
    // again.
    loaded_ = false;
    m.ContextIDs.quit_help();
    m.pump.enable(Timer2, false);
    idle_pump_.stop();
    view_timer_.stop();
    ProductionLoop& logic = m.Frunning;
    logic.Timer2_Timer = nullptr;
    logic.show_run_time_status = nullptr;
    logic.switch_Timer2 = nullptr;
    logic.buttons_changed = nullptr;
    lease_.reset();
}

void Frunning::sync() {
    const RunButtons& b = m.Frunning.buttons;
    SSCommand3->setEnabled(b.run);
    SSCommand2->setEnabled(b.stop);
    SSCommand1->setEnabled(b.exit);
    SSCommand81->setEnabled(b.finish);
    SSCommand7->setEnabled(b.clear);
    SSCommand5->setEnabled(b.clear_tray);
    SSCommand5->setVisible(b.clear_tray_visible);
    SSCommand4->setEnabled(b.statistics);
    SSCommand4->setVisible(b.statistics_visible);
    SSRibbon1->setEnabled(m.Frunning.SSRibbon1_enabled);
    // The loop's timing: how often the refresh and the poll ran, and the passes left until the
    // loop calls them itself.
    const RunState& r = m.run;
    // With an interval of 10 and 4 passes left for the refresh, 20 and 7 for the poll, this reads
    // D:10/4 P:20/7.
    Label2->setToolTip(QString("D:%1/%2 P:%3/%4")
                           .arg(m.Frunning.refresh_interval)
                           .arg(r.refresh_countdown)
                           .arg(m.FProgrammer.poll_interval)
                           .arg(m.FProgrammer.poll_countdown));
}

// Does not return until the loop ends. view_timer_ runs just for that time, because the loop and
// not idle_pump_ is then in charge of the timers.
void Frunning::run_click() {
    SSCommand2->setFocus();
    // The loop processes the window's events (and this timer) between its passes.
    view_timer_.start();
    guarded("Run", [&] { m.Frunning.SSCommand3_Click(canvas_); });
    view_timer_.stop();
    // The loop has ended, so the idle condition given to idle_pump_ may hold again.
    idle_pump_.look_again();
    sync();
    Picture1->flush();
}

void Frunning::stop_click() {
    guarded("Stop", [&] { m.Frunning.SSCommand2_Click(); });
    sync();
}

void Frunning::exit_click() {
    // Stays false when the logic throws, which keeps the window open.
    bool leave = false;
    guarded("Exit", [&] { leave = m.Frunning.SSCommand1_Click(); });
    sync();
    if (!leave) return;
    // The hooks must be gone before exec() returns and the window is destroyed.
    unload();
    done(Accepted);
}

void Frunning::closeEvent(QCloseEvent* event) {
    // The window closes the way Exit closes it, never under a running loop.
    event->ignore();
    // Exit's enabled state serves as the test, so a close request does nothing while the logic has
    // Exit switched off.
    if (loaded_ && SSCommand1->isEnabled()) exit_click();
}

bool Frunning::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Gauge2 && event->type() == QEvent::MouseButtonDblClick) {
        if (m.Frunning.show_run_time_status_window)
            m.Frunning.show_run_time_status_window();
        else
            m.note_not_built("FRunTimeStatus");
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Timer2 is off while the refresh works, so a slow refresh is not met by its own next tick.
void Frunning::Timer2_Timer() {
    m.pump.enable(Timer2, false);
    guarded("Timer2", [&] { m.Frunning.refresh(canvas_); });
    Picture1->flush();
    sync();
    // An Exit handled during the refresh has set exiting or cleared loaded_, and the timer then
    // stays off.
    if (!m.Frunning.exiting && loaded_) m.pump.enable(Timer2, true);
}

void Frunning::show_run_time_status() {
    std::optional<ProductionLoop::Figures> f;
    guarded("figures", [&] { f = m.Frunning.figures_on(canvas_); });
    // guarded() has reported the failure and f is still empty; the old figures stay.
    if (!f) return;
    Label1->setText(lines(f->Label1));
    Label2->setText(lines(f->Label2));
    Label4->setText(lines(f->Label4));
    Gauge1->setValue(f->Gauge1);
    Gauge2->setToolTip(q(f->Gauge2_tooltip));
    // QProgressBar ignores a value outside its range and would go on showing the old one.
    Gauge2->setValue(std::clamp(f->Gauge2, 0, RunFigures::kRateGaugeMax));
    Label3->setStyleSheet(QString("color: %1; font-weight: bold;").arg(palette_colour(f->Label3_colour).name()));
    Picture1->flush();
}
