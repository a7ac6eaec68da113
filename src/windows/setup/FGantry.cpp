/*
 * Runs the gantry teaching dialog as a view over teach_, which holds the values, captions and
 * switch states and draws on canvas_. The constructor builds the controls and ties many of them to
 * fields of teach_ through bound_. Operator input calls a handler of teach_; changes come back
 * through its changed hook to sync(), which copies the state into the controls and restricts them
 * while a function runs. syncing_ is set during that copy, so that signals it raises are not taken
 * for input. load() runs at the first show, and the logic closes the window through its unload
 * hook.
 */
#include "windows/setup/FGantry.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "areas/DeckPen.h"
#include "machine/Machine.h"
#include "windows/core/QtFormPlace.h"
#include "windows/core/QtHelpEngine.h"
#include "windows/core/ControlHelpers.h"
#include "windows/stations/FVision.h"

namespace {

using controls::q;

// 136 twips per deck inch, 15 twips per pixel.
constexpr int kPictureWidth = static_cast<int>(kDeckWidth * 136 / 15);
constexpr int kPictureHeight = static_cast<int>(kDeckHeight * 136 / 15);

// Each number is cut to whole pixels by itself: twips(9090, 1980, 810, 330) gives 606, 132, 54,
// 22.
QRect twips(int x, int y, int w, int h) { return {x / 15, y / 15, w / 15, h / 15}; }

QColor color(Rgb c) { return {c.r, c.g, c.b}; }

}  // namespace

// The deck picture: the canvas's image with the deck labels on it; a click gives picture
// units (deck inches, Y drawn as -Y).
class DeckPicture final : public QWidget {
public:
    DeckPicture(QWidget* parent, const QtCanvas& canvas) : QWidget(parent), canvas_(canvas) {}
    std::function<void(double, double)> mouse_down;
    std::function<void()> double_click;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The image is stretched to the widget, so clicks are scaled by the widget's size as well.
        p.drawImage(rect(), canvas_.image());
    }
    void mousePressEvent(QMouseEvent* e) override {
        const double x = e->position().x() / width() * kDeckWidth;
        // The top edge gives -kDeckHeight and the bottom edge 0; a click in the middle gives half
        // of kDeckWidth and minus half of kDeckHeight.
        const double y = -kDeckHeight + e->position().y() / height() * kDeckHeight;
        if (mouse_down) mouse_down(x, y);
    }
    // Qt sends the first press of a double click on its own, so mouse_down has already run once
    // when this comes; the second press arrives only here.
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (double_click) double_click();
    }

private:
    const QtCanvas& canvas_;
};

// A deck label: reports the mouse button pressed on it (1 left, 2 right).
class DeckLabelWidget final : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void(int)> mouse_down;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Any button but the right one counts as left. The press ends here and does not go on to
        // the deck picture beneath, which would take it for a click on the deck.
        if (mouse_down) mouse_down(e->button() == Qt::RightButton ? 2 : 1);
    }
};

// Builds the controls first and sets the hooks last, because sync() reaches for the tabs, the
// combo boxes and the picture. canvas_ has to be constructed before teach_, which is given it.
FGantry::FGantry(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m(m),
      canvas_(kPictureWidth, kPictureHeight),
      teach_(m, canvas_) {
    setObjectName("FGantry");
    setModal(true);
    setFixedSize(9930 / 15, 6915 / 15);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    const std::array<QWidget*, 4> page = create_tabs(f);
    create_cup_tab(page[0]);
    create_go_to_tab(page[1]);
    create_marking_tab(page[2]);
    create_geometry_tab(page[3]);
    create_deck_picture();
    create_jog_controls();
    create_lower_controls();
    install_hooks();
}

// The four tabs of the left side, their pages empty.
std::array<QWidget*, 4> FGantry::create_tabs(const QFont& f) {
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    SSTab1->setGeometry(twips(15, 60, 3330, 6795));
    // Four captions fit the narrow tab bar in a smaller, plain font.
    QFont tab_font = f;
    tab_font.setBold(false);
    tab_font.setPointSizeF(f.pointSizeF() * 0.8);
    SSTab1->tabBar()->setFont(tab_font);
    SSTab1->tabBar()->setStyleSheet("QTabBar::tab { padding: 3px 4px; }");
    SSTab1->setUsesScrollButtons(false);
    std::array<QWidget*, 4> page{};
    for (int i = 0; i < 4; ++i) {
        page[static_cast<size_t>(i)] = new QWidget;
        page[static_cast<size_t>(i)]->setObjectName(QString("SSTab1(%1)").arg(i));
        SSTab1->addTab(page[static_cast<size_t>(i)], QString());
    }
    // Connected after the pages are in, since adding the first one already raises currentChanged.
    // A tab the logic itself chose comes back with index equal to shown_tab and is not reported
    // again.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int index) {
        if (!syncing_ && index != teach_.shown_tab) teach_.show_tab(index);
    });
    return page;
}

// Tab 0: cup values, Z modes, outputs, automatic height.
void FGantry::create_cup_tab(QWidget* page) {
    GantryTeach& t = teach_;
    QWidget* z = bound_.frame(page, "SSFrame1", QRect(4, 4, 210, 214), t.SSFrame1);
    // Row i has ribbon i and field i but caption mode_label[i]: the top row shows Label3(1) beside
    // SSRibbon1(0) and Text2(0).
    const std::array<int, 3> mode_label{1, 0, 2};  // Label3 captions: drop, pick, rotation
    for (int i = 0; i < 3; ++i) {
        const int y = 20 + i * 62;
        bound_.label(z, QString("Label3(%1)").arg(mode_label[static_cast<size_t>(i)]), QRect(6, y, 140, 18),
                     t.Label3[static_cast<size_t>(mode_label[static_cast<size_t>(i)])]);
        bound_.ribbon(z, QString("SSRibbon1(%1)").arg(i), QRect(6, y + 20, 50, 26), t.SSRibbon1[static_cast<size_t>(i)],
                      [this, i](bool s) {
                          // Stored before the handler runs, so that the logic finds the new state
                          // in the switch too.
                          teach_.SSRibbon1[static_cast<size_t>(i)].pressed = s;
                          teach_.SSRibbon1_Click(i, s);
                      });
        Text2[static_cast<size_t>(i)] =
            bound_.field(z, QString("Text2(%1)").arg(i), QRect(62, y + 20, 80, 24), t.Text2[static_cast<size_t>(i)]);
        Text2[static_cast<size_t>(i)]->installEventFilter(this);
        // Enter is handed on as key code 13, the carriage return.
        connect(Text2[static_cast<size_t>(i)], &QLineEdit::returnPressed, this,
                [this, i] { teach_.Text2_KeyDown(i, 13); });
    }
    for (int k = 0; k < 6; ++k) {
        const int index = 12 + k;
        // Index 12 gets slot 0 at y = 18 and index 14 slot 2; then the order turns, with index 15
        // in slot 5 at y = 178 and index 17 in slot 3.
        const int slot = k < 3 ? k : 8 - k;  // +0.1 +0.01 +0.001 at the top, -0.001 -0.01 -0.1 below
        auto* b = controls::button(z, QString("SSCommand2(%1)").arg(index), QRect(150, 18 + slot * 32, 36, 30));
        b->setText(index < 15 ? "+" : "-");
        connect(b, &QPushButton::clicked, this, [this, index] { teach_.SSCommand2_Click(index); });
    }
    // Pairs each output's caption number with its switch. The position in this table also gives
    // the ribbon's name and its handler: entry 1 is caption 4, SSRibbon3(0) and SSRibbon3_Click().
    const std::array<std::pair<int, GantryTeach::Switch*>, 3> outputs{
        {{3, &t.SSRibbon2}, {4, &t.SSRibbon3}, {5, &t.SSRibbon4}}};
    for (int i = 0; i < 3; ++i) {
        const auto& [caption, sw] = outputs[static_cast<size_t>(i)];
        bound_.label(page, QString("Label3(%1)").arg(caption), QRect(8, 228 + i * 28, 124, 18),
                     t.Label3[static_cast<size_t>(caption)]);
        const QString name = QString("SSRibbon%1(0)").arg(i + 2);
        bound_.ribbon(page, name, QRect(134, 224 + i * 28, 50, 26), *sw, [this, i](bool s) {
            if (i == 0) teach_.SSRibbon2_Click(s);
            if (i == 1) teach_.SSRibbon3_Click(s);
            if (i == 2) teach_.SSRibbon4_Click(s);
        });
    }
    bound_.label(page, "Label3(8)", QRect(8, 312, 124, 18), t.Label3[8]);
    bound_.ribbon(page, "SSRibbonqx8", QRect(134, 308, 50, 26), t.SSRibbonqx8,
                  [this](bool s) { teach_.SSRibbonqx8_Click(s); });
    bound_.button(page, "SSCommand5", QRect(8, 340, 200, 28), t.SSCommand5, [this] { teach_.SSCommand5_Click(); });
    bound_.label(page, "Label3(7)", QRect(8, 374, 124, 18), t.Label3[7]);
    bound_.field(page, "Text5(0)", QRect(134, 372, 72, 22), t.Text5[0]);
    bound_.label(page, "Label3(6)", QRect(8, 400, 124, 18), t.Label3[6]);
    bound_.field(page, "Text5(1)", QRect(134, 398, 72, 22), t.Text5[1]);
}

// Tab 1: go to a place, socket geometry, crash zone, vision station.
void FGantry::create_go_to_tab(QWidget* page) {
    GantryTeach& t = teach_;
    QWidget* go = bound_.frame(page, "SSFrame2(0)", QRect(4, 4, 210, 110), t.SSFrame2_0);
    for (int i = 0; i < 2; ++i) {
        auto* c = new QComboBox(go);
        c->setObjectName(QString("Combo3(%1)").arg(i));
        c->setGeometry(8, 22 + i * 30, 120, 24);
        connect(c, &QComboBox::currentIndexChanged, this, [this, i](int index) {
            // Filling the list in show_controls() also raises this signal; without the test it
            // would overwrite the selection that is about to be shown.
            if (!syncing_) teach_.Combo3[static_cast<size_t>(i)].selected = index;
        });
        Combo3[static_cast<size_t>(i)] = c;
    }
    bound_.button(go, "SSCommand7", QRect(136, 36, 66, 30), t.SSCommand7, [this] { teach_.SSCommand7_Click(); });
    QWidget* sockets = bound_.frame(page, "SSFrame8", QRect(4, 120, 210, 90), t.SSFrame8);
    bound_.button(sockets, "SSCommand15(0)", QRect(8, 22, 190, 28), t.SSCommand15[0],
                  [this] { teach_.SSCommand15_Click(0); });
    bound_.button(sockets, "SSCommand15(1)", QRect(8, 54, 190, 28), t.SSCommand15[1],
                  [this] { teach_.SSCommand15_Click(1); });
    QWidget* crash = bound_.frame(page, "Frame2", QRect(4, 216, 210, 60), t.Frame2);
    for (int i = 0; i < 2; ++i) {
        GantryTeach::Field& f = i == 0 ? t.Text3 : t.Text4;
        QLineEdit* e = bound_.field(crash, i == 0 ? "Text3" : "Text4", QRect(8 + i * 100, 24, 90, 24), f);
        // Comes on Enter or when the field loses the focus, so the logic sees a finished entry and
        // not each key.
        connect(e, &QLineEdit::editingFinished, this, [this, i] {
            if (i == 0)
                teach_.Text3_Commit();
            else
                teach_.Text4_Commit();
        });
    }
    QWidget* vision_go = bound_.frame(page, "SSFrame9", QRect(4, 282, 210, 60), t.SSFrame9);
    bound_.button(vision_go, "SSCommand16", QRect(8, 22, 190, 30), t.SSCommand16,
                  [this] { teach_.SSCommand16_Click(); });
}

// Tab 2: marking station.
void FGantry::create_marking_tab(QWidget* page) {
    GantryTeach& t = teach_;
    QWidget* mark = bound_.frame(page, "SSFrame4", QRect(4, 4, 210, 190), t.SSFrame4);
    bound_.label(mark, "Label3(10)", QRect(8, 24, 130, 18), t.Label3[10]);
    bound_.ribbon(mark, "SSRibbon5", QRect(142, 20, 50, 26), t.SSRibbon5,
                  [this](bool s) { teach_.SSRibbon5_Click(s); });
    // This caption comes from the switch itself and not from a Label3 entry as in the rows around
    // it.
    bound_.label(mark, "Label5", QRect(8, 56, 130, 18), t.SSRibbon6);
    bound_.ribbon(mark, "SSRibbon6", QRect(142, 52, 50, 26), t.SSRibbon6,
                  [this](bool s) { teach_.SSRibbon6_Click(s); });
    bound_.label(mark, "Label3(9)", QRect(8, 88, 130, 18), t.Label3[9]);
    bound_.ribbon(mark, "SSRibbon7", QRect(142, 84, 50, 26), t.SSRibbon7,
                  [this](bool s) { teach_.SSRibbon7_Click(s); });
    bound_.button(mark, "SSCommand41", QRect(8, 130, 190, 32), t.SSCommand41, [this] { teach_.SSCommand41_Click(); });
}

// Tab 3: tray and tube geometry.
void FGantry::create_geometry_tab(QWidget* page) {
    GantryTeach& t = teach_;
    QWidget* dims = bound_.frame(page, "SSFrame5", QRect(4, 4, 210, 150), t.SSFrame5);
    bound_.label(dims, "Label7", QRect(8, 24, 90, 18), t.Label7);
    QLineEdit* t6 = bound_.field(dims, "Text6", QRect(110, 22, 60, 22), t.Text6);
    // textEdited comes from typing alone; a text set by the program does not raise it, so a
    // refresh is not taken for an edit.
    connect(t6, &QLineEdit::textEdited, this, [this] { teach_.Text6_Change(); });
    bound_.label(dims, "Label8", QRect(8, 52, 90, 18), t.Label8);
    QLineEdit* t7 = bound_.field(dims, "Text7", QRect(110, 50, 60, 22), t.Text7);
    connect(t7, &QLineEdit::textEdited, this, [this] { teach_.Text7_Change(); });
    bound_.button(dims, "SSCommand4", QRect(8, 82, 190, 28), t.SSCommand4, [this] { teach_.SSCommand4_Click(); });
    bound_.button(dims, "SSCommand8", QRect(8, 114, 190, 28), t.SSCommand8, [this] { teach_.SSCommand8_Click(); });
    QWidget* tray4 = bound_.frame(page, "SSFrame6", QRect(4, 160, 210, 150), t.SSFrame6);
    bound_.label(tray4, "Label9", QRect(8, 24, 90, 18), t.Label9);
    QLineEdit* t8 = bound_.field(tray4, "Text8", QRect(110, 22, 60, 22), t.Text8);
    connect(t8, &QLineEdit::textEdited, this, [this] { teach_.Text8_Change(); });
    bound_.label(tray4, "Label10", QRect(8, 52, 90, 18), t.Label10);
    bound_.field(tray4, "Text9", QRect(110, 50, 60, 22), t.Text9);
    bound_.button(tray4, "SSCommand9", QRect(8, 82, 190, 28), t.SSCommand9, [this] { teach_.SSCommand9_Click(); });
    bound_.button(tray4, "SSCommand10", QRect(8, 114, 190, 28), t.SSCommand10, [this] { teach_.SSCommand10_Click(); });
    bound_.ribbon(page, "SSRibbon8", QRect(8, 320, 50, 26), t.SSRibbon8, [this](bool s) { teach_.SSRibbon8_Click(s); });
}

// The deck picture with its labels.
void FGantry::create_deck_picture() {
    GantryTeach& t = teach_;
    Picture1 = new DeckPicture(this, canvas_);
    Picture1->setObjectName("Picture1");
    Picture1->setGeometry(3420 / 15, 120 / 15, kPictureWidth, kPictureHeight);
    Picture1->mouse_down = [this](double x, double y) { teach_.Picture1_MouseDown(x, y); };
    Picture1->double_click = [this] { teach_.Picture1_DblClick(); };
    for (int i = 0; i < 38; ++i) {
        GantryTeach::DeckLabel& d = t.Label1[static_cast<size_t>(i)];
        auto* l = new DeckLabelWidget(Picture1);
        l->setObjectName(QString("Label1(%1)").arg(i));
        l->setGeometry(d.x / 15, d.y / 15, GantryTeach::kLabelWidth / 15, GantryTeach::kLabelHeight / 15);
        l->setAlignment(Qt::AlignCenter);
        // Without this a label would not paint the background colour that the palette gets below.
        l->setAutoFillBackground(true);
        l->mouse_down = [this, i](int b) { teach_.Label1_MouseDown(i, b); };
        // Run again by bound_.refresh(), which moves the label along with its place. It keeps a
        // reference into teach_.Label1, whose elements must therefore stay where they are.
        bound_.bind(l, d, [l, &d] {
            // Over its place as the deck is drawn now.
            l->move(d.x / 15, d.y / 15);
            l->setText(q(d.caption));
            QPalette p = l->palette();
            p.setColor(QPalette::Window, color(d.back));
            p.setColor(QPalette::WindowText, color(d.fore));
            l->setPalette(p);
        });
    }
    auto* corner0 = bound_.label(Picture1, "Label2(0)", QRect(2, 2, 80, 16), t.Label2[0]);
    auto* corner1 =
        bound_.label(Picture1, "Label2(1)", QRect(kPictureWidth - 82, kPictureHeight - 18, 80, 16), t.Label2[1]);
    corner1->setAlignment(Qt::AlignRight);
    for (QLabel* c : {corner0, corner1}) c->setStyleSheet("color: white; background: transparent;");
}

// The jog buttons around the picture, and X and Y.
void FGantry::create_jog_controls() {
    GantryTeach& t = teach_;
    // A jog button: the number it passes to SSCommand2_Click() and its corner in twips. Numbers 0
    // to 11 are used here and 12 to 17 on the cup tab, so one handler serves both groups.
    struct Jog {
        int index, x, y;
    };
    // Three buttons for each direction: left, right, down, up. Number 4 is at pixel 506, 249, is
    // 36 pixels square and shows ">>".
    static constexpr std::array<Jog, 12> kJogs{{{0, 5100, 3742},
                                                {1, 4350, 3742},
                                                {2, 3585, 3742},
                                                {3, 6825, 3742},
                                                {4, 7590, 3742},
                                                {5, 8340, 3742},
                                                {6, 9210, 2400},
                                                {7, 9210, 3000},
                                                {8, 9210, 3600},
                                                {9, 9210, 1335},
                                                {10, 9210, 720},
                                                {11, 9210, 120}}};
    for (const Jog& j : kJogs) {
        auto* b = controls::button(this, QString("SSCommand2(%1)").arg(j.index), twips(j.x, j.y, 540, 540));
        static constexpr std::array<const char*, 12> kArrows{"<", "<<", "<<<", ">", ">>", ">>>",
                                                             "v", "vv", "vvv", "^", "^^", "^^^"};
        // Looked up by the button's number, not by its place in kJogs, so the table's rows may be
        // reordered.
        b->setText(kArrows[static_cast<size_t>(j.index)]);
        connect(b, &QPushButton::clicked, this, [this, i = j.index] { teach_.SSCommand2_Click(i); });
    }
    for (int i = 0; i < 2; ++i) {
        QLineEdit* e = bound_.field(this, QString("Text1(%1)").arg(i),
                                    i == 0 ? twips(5865, 3870, 900, 330) : twips(9090, 1980, 810, 330),
                                    t.Text1[static_cast<size_t>(i)]);
        e->setMaxLength(6);
        connect(e, &QLineEdit::returnPressed, this, [this, i] { teach_.Text1_KeyDown(i, 13); });
    }
}

// Below the picture: the automatic runs, the vision teach, Save, Help and Exit.
void FGantry::create_lower_controls() {
    GantryTeach& t = teach_;
    bound_.button(this, "SSCommand11", twips(3420, 4800, 3000, 450), t.SSCommand11,
                  [this] { teach_.SSCommand11_Click(); });
    bound_.button(this, "SSCommand12", twips(6495, 4800, 3300, 450), t.SSCommand12,
                  [this] { teach_.SSCommand12_Click(); });
    QWidget* vision = bound_.frame(this, "SSFrame3", twips(3405, 5580, 2600, 1250), t.SSFrame3);
    bound_.button(vision, "SSCommand6", QRect(6, 18, 160, 26), t.SSCommand6, [this] { teach_.SSCommand6_Click(); });
    for (int i = 0; i < 4; ++i)
        bound_.label(vision, QString("Label6(%1)").arg(i), QRect(6 + (i % 2) * 80, 48 + (i / 2) * 16, 78, 16),
                     t.Label6[static_cast<size_t>(i)]);
    bound_.button(this, "SSCommand3(0)", twips(6015, 5880, 1260, 450), t.SSCommand3[0],
                  [this] { teach_.SSCommand3_Click(0); });
    bound_.button(this, "SSCommand3(1)", twips(7290, 5880, 1140, 450), t.SSCommand3[1],
                  [this] { teach_.SSCommand3_Click(1); });
    // hold_while_function_runs() finds this button, SSCommand11 and SSCommand12 by object name, so
    // the names must match there.
    bound_.button(this, "SSCommand1(0)", twips(8520, 5865, 1290, 480), t.SSCommand1,
                  [this] { teach_.SSCommand1_Click(); });
}

// The timer, and the hooks through which the logic tells and asks this window.
void FGantry::install_hooks() {
    // Owned by the window and idle until load() starts it; it then calls the logic once a second.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { teach_.Timer1_Timer(); });

    teach_.changed = [this] { sync(); };
    teach_.unload = [this] { unload(); };
    teach_.is_active = [this] { return isActiveWindow(); };
    teach_.show_vision_window = [this] {
        // The same place goes to park_form() twice, with VB_TRUE before the vision window opens
        // and VB_FALSE once exec() has returned, so it has to live across the whole stay.
        QtFormPlace place(this);
        this->m.window_places.park_form(place, VB_TRUE);
        FVision vision(this->m, this);
        vision.exec();
        this->m.window_places.park_form(place, VB_FALSE);
    };
}

FGantry::~FGantry() {
    // Cleared first, so nothing below can lead back into sync(). The hold goes next, while the
    // controls it works on still exist; Qt deletes child widgets only after this body.
    teach_.changed = nullptr;
    hold_.reset();
    if (loaded_) m.ContextIDs.quit_help();
}

void FGantry::show_modal(Machine& m, QWidget* parent) {
    FGantry w(m, parent);
    w.exec();
}

void FGantry::install(Machine& m) {
    m.service_windows.FGantry = [&m] { show_modal(m); };
}

void FGantry::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) load();
}

// Runs once for a shown window. The logic loads before Timer1 starts, so the first tick finds it
// ready, and the closing sync() shows the state even if loading reported no change.
void FGantry::load() {
    loaded_ = true;
    QtFormPlace place(this);
    m.window_places.center_form(place);
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    teach_.load();
    Timer1->start();
    sync();
}

// Reached through the logic's unload hook. loaded_ keeps quit_help() to one call, as the
// destructor tests it too.
void FGantry::unload() {
    Timer1->stop();
    if (loaded_) {
        loaded_ = false;
        m.ContextIDs.quit_help();
    }
    done(Accepted);
}

void FGantry::paintEvent(QPaintEvent* event) {
    // Claimed again at each repaint, so the help comes back to this window after another one has
    // had it.
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QDialog::paintEvent(event);
}

bool FGantry::eventFilter(QObject* watched, QEvent* event) {
    // Focus that moves during sync() is not the operator's, such as when a finished hold gives it
    // back to a field.
    if (event->type() == QEvent::FocusIn && !syncing_)
        for (int i = 0; i < 3; ++i)
            if (watched == Text2[static_cast<size_t>(i)]) teach_.Text2_GotFocus(i);
    return QDialog::eventFilter(watched, event);
}

// Order matters: show_controls() writes the logic's own enabled states, and the hold is then laid
// over them.
void FGantry::sync() {
    syncing_ = true;
    show_controls();
    hold_while_function_runs();
    syncing_ = false;
}

// Keeps hold_ in step with the running function: hold_ is set exactly while held_ is not none. The
// same function as before just renews the hold, which show_controls() has written over; another
// function replaces it; none removes it.
void FGantry::hold_while_function_runs() {
    using Function = GantryTeach::Function;
    const Function f = teach_.running_function();
    if (hold_ && f == held_) {
        hold_->reapply();
        return;
    }
    const bool was_held = hold_ != nullptr;
    if (was_held) {
        hold_.reset();
        // Brings back the logic's enabled states, which the focus test below and any new hold
        // start from.
        show_controls();
        // Focus returns only when no other function has taken over, and only to a control that can
        // still take it.
        if (f == Function::none && focus_before_hold_ && focus_before_hold_->isEnabled() &&
            focus_before_hold_->isVisible())
            focus_before_hold_->setFocus();
    }
    held_ = f;
    if (f == Function::none) return;
    // Exit where it stops the function, and the function's own Stop.
    std::vector<QWidget*> live;
    if (teach_.exit_stops_function()) live.push_back(findChild<QPushButton*>("SSCommand1(0)"));
    // Functions other than these two have no stop button of their own here, so at most Exit stays
    // live.
    if (f == Function::all_sockets) live.push_back(findChild<QPushButton*>("SSCommand12"));
    if (f == Function::travel_times) live.push_back(findChild<QPushButton*>("SSCommand11"));
    // Read before the hold exists, because disabling a control can move the focus. When one
    // function follows another, the first note is kept, so the focus ends where it was before
    // both.
    if (!was_held) focus_before_hold_ = focusWidget();
    hold_ = std::make_unique<FunctionHold>(this, live);
}

void FGantry::show_controls() {
    const GantryTeach& t = teach_;
    setWindowTitle(q(t.caption));
    bound_.refresh();
    for (int i = 0; i < 4; ++i) {
        SSTab1->setTabText(i, q(t.tabs[static_cast<size_t>(i)].caption));
        SSTab1->setTabEnabled(i, t.tabs[static_cast<size_t>(i)].enabled);
    }
    SSTab1->setCurrentIndex(t.shown_tab);
    for (int i = 0; i < 2; ++i) {
        QComboBox* c = Combo3[static_cast<size_t>(i)];
        const auto& items = t.Combo3[static_cast<size_t>(i)].items;
        if (c->count() != static_cast<int>(items.size())) {
            // clear() sets the index to -1 and the first addItem() to 0, so the selection has to
            // be set again afterwards.
            c->clear();
            for (const auto& s : items) c->addItem(q(s));
        }
        c->setCurrentIndex(t.Combo3[static_cast<size_t>(i)].selected);
    }
    Picture1->update();
}
