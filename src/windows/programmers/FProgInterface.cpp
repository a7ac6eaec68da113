/*
 * Shows the state of the programmers as coloured panels on two tabs and offers the operations on
 * them. The window keeps no programmer data: it is a view of the ProgrammerService inside the
 * machine, which outlives it. Clicks and entries go to that service, and refresh copies its panels
 * and texts back, on its changed callback and on every paint after loading. load attaches the
 * window at its first show, and unload detaches it on Close or at the latest in the destructor;
 * loaded_ keeps the two paired.
 */
#include "windows/programmers/FProgInterface.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>

#include "core/Areas.h"
#include "core/Canvas.h"
#include "machine/Machine.h"
#include "core/StatusColors.h"
#include "windows/motion_io/FServor.h"
#include "programmers/ProgrammerService.h"
#include "windows/core/ControlHelpers.h"

namespace {

using controls::button;
using controls::px;
using controls::q;

// The steps exceed the panel size by 12 across and 8 down, which is the gap between panels. Three
// columns of four fit a page: the last panel ends at 340 by 236, inside the 360 by 276 tab widget.
constexpr int kPanelWidth = 104;
constexpr int kPanelHeight = 52;
constexpr int kColumnStep = 116;
constexpr int kRowStep = 60;

QLabel* panel(QWidget* parent, const QString& name, const QString& caption, QRect place) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Lets the label paint its palette's background colour itself.
    l->setAutoFillBackground(true);
    return l;
}

SpinButton* spin_button(QWidget* parent, const char* name, QPoint at) {
    auto* s = new SpinButton(parent);
    s->setObjectName(name);
    s->up->setGeometry(0, 0, 18, 13);
    s->down->setGeometry(0, 13, 18, 13);
    s->setGeometry(at.x(), at.y(), 18, 26);
    return s;
}

}  // namespace

FProgInterface::FProgInterface(Machine& machine, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m(machine),
      idle_pump_(machine.pump, {}, {}, this) {
    setObjectName("FProgInterface");
    setFixedSize(px(9045), px(5790));

    // Left: the status panels on two tabs.
    SSFrame1_1 = new QGroupBox(this);
    SSFrame1_1->setObjectName("SSFrame1(1)");
    SSFrame1_1->setGeometry(6, 2, 372, 300);
    SSTab2 = new QTabWidget(SSFrame1_1);
    SSTab2->setObjectName("SSTab2");
    SSTab2->setGeometry(6, 18, 360, 276);
    // Created without a parent; addTab makes the tab widget their owner.
    QWidget* pages[2] = {new QWidget, new QWidget};
    SSTab2->addTab(pages[0], "Prog1 ... Prog12");
    SSTab2->addTab(pages[1], "Prog12 ... Prog24");
    for (int n = 1; n <= areas::kProgrammers; ++n) {
        // Twelve panels fill a page column by column. Programmer 7 gives i = 6, so column 1, row
        // 2, at 120, 124; programmer 14 gives i = 1 on the second page, so column 0, row 1, at 4,
        // 64.
        const int i = (n - 1) % 12;
        const QRect place(4 + (i / 4) * kColumnStep, 4 + (i % 4) * kRowStep, kPanelWidth, kPanelHeight);
        QWidget* page = pages[(n - 1) / 12];
        SSPanel1[static_cast<size_t>(n - 1)] =
            panel(page, QString("SSPanel1(%1)").arg(n - 1), QString("Prog %1").arg(n), place);
        if (n > ProgrammerService::kSmallSites) continue;
        for (int s = 1; s <= 4; ++s) {
            // The first kSmallSites programmers also get four narrow panels over the same place as
            // the wide one, each 26 wide. Their indexes come from small_panel, the same numbering
            // that refresh uses to look up their state.
            const int index = ProgrammerService::small_panel(n, s);
            const int w = kPanelWidth / 4;
            auto* small = panel(page, QString("SSPanel1(%1)").arg(index), QString(),
                                QRect(place.x() + (s - 1) * w, place.y(), w, kPanelHeight));
            // Hidden explicitly, so they stay out of sight when the page is shown, until refresh
            // finds them marked visible.
            small->hide();
            SSPanel1[static_cast<size_t>(index)] = small;
        }
    }
    Line1 = new QFrame(this);
    Line1->setObjectName("Line1");
    Line1->setFrameShape(QFrame::HLine);
    Line1->setGeometry(6, 304, 372, 4);
    for (size_t i = 0; i < ProgrammerService::kLegend.size(); ++i) {
        const auto& l = ProgrammerService::kLegend[i];
        const int col = static_cast<int>(i % 4), row = static_cast<int>(i / 4);
        // Four legend entries to a row: entry 5 is in column 1, row 1, at 99, 338.
        SSPanel2[i] =
            panel(this, QString("SSPanel2(%1)").arg(i), l.caption, QRect(6 + col * 93, 312 + row * 26, 90, 22));
        SSPanel2[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QFont small = SSPanel2[i]->font();
        small.setPointSizeF(7);
        SSPanel2[i]->setFont(small);
        // Comes after the font is set, since the width of the caption depends on it.
        controls::fit_to_width(SSPanel2[i]);
    }

    // Right: the operations.
    SSFrame1_0 = new QGroupBox(this);
    SSFrame1_0->setObjectName("SSFrame1(0)");
    SSFrame1_0->setGeometry(386, 2, 210, 226);
    Text1 = new QLineEdit(SSFrame1_0);
    Text1->setObjectName("Text1(0)");
    Text1->setGeometry(70, 22, 50, 26);
    Text1->setAlignment(Qt::AlignCenter);
    QFont bold = Text1->font();
    bold.setBold(true);
    Text1->setFont(bold);
    SpinButton1 = spin_button(SSFrame1_0, "SpinButton1", QPoint(122, 22));
    Label2 = new QLabel(SSFrame1_0);
    Label2->setObjectName("Label2(8)");
    Label2->setGeometry(10, 56, 190, 18);
    Combo1 = new QComboBox(SSFrame1_0);
    Combo1->setObjectName("Combo1");
    Combo1->setGeometry(10, 74, 190, 24);
    for (const char* c : ProgrammerService::kCommands) Combo1->addItem(c);
    SSCommand4 = button(SSFrame1_0, "SSCommand4", QRect(10, 104, 190, 30));
    SSCommand2_0 = button(SSFrame1_0, "SSCommand2(0)", QRect(10, 144, 92, 30));
    SSCommand2_1 = button(SSFrame1_0, "SSCommand2(1)", QRect(108, 144, 92, 30));
    SSCommand5 = button(SSFrame1_0, "SSCommand5", QRect(10, 184, 190, 30));
    SSCommand5->hide();

    SSFrame3 = new QGroupBox(this);
    SSFrame3->setObjectName("SSFrame3");
    SSFrame3->setGeometry(386, 232, 210, 60);
    Text4 = new QLineEdit(SSFrame3);
    Text4->setObjectName("Text4");
    Text4->setGeometry(60, 24, 60, 26);
    Text4->setFont(bold);
    SpinButton2 = spin_button(SSFrame3, "SpinButton2", QPoint(122, 24));

    SSCommand3 = button(this, "SSCommand3", QRect(386, 320, 100, 50));
    SSCommand1 = button(this, "SSCommand1(0)", QRect(496, 320, 100, 50));

    // The connections capture a reference to the service in the machine, not to a local object, so
    // it stays valid after the constructor returns.
    ProgrammerService& w = m.FProgInterface;
    connect(SpinButton1->down, &QToolButton::clicked, this, [&w] { w.programmer_down(); });
    connect(SpinButton1->up, &QToolButton::clicked, this, [&w] { w.programmer_up(); });
    // textEdited fires only for the user's typing, so the text that refresh sets is not written
    // back to the service.
    connect(Text1, &QLineEdit::textEdited, this, [&w](const QString& t) { w.programmer_text = t.toStdString(); });
    connect(SSCommand2_0, &QPushButton::clicked, this, [&w] { w.start_click(); });
    connect(SSCommand2_1, &QPushButton::clicked, this, [&w] { w.stop_click(); });
    connect(SSCommand4, &QPushButton::clicked, this,
            [this, &w] { w.send_command(Combo1->currentText().toStdString()); });
    connect(SpinButton2->down, &QToolButton::clicked, this, [&w] { w.value_down(); });
    connect(SpinButton2->up, &QToolButton::clicked, this, [&w] { w.value_up(); });
    // textChanged fires for every change, also those made by code, which is why refresh blocks
    // signals when it sets this box.
    connect(Text4, &QLineEdit::textChanged, this, [&w](const QString& t) { w.value_edited(t.toStdString()); });
    connect(SSCommand3, &QPushButton::clicked, this,
            [this] { m.ContextIDs.show_help_topic(ProgrammerService::kHelpTopic); });
    connect(SSCommand1, &QPushButton::clicked, this, [this] {
        // Detaches from the service before the dialog ends. The destructor calls unload again,
        // which then does nothing.
        unload();
        accept();
    });
}

FProgInterface::~FProgInterface() { unload(); }

void FProgInterface::install(Machine& m) {
    // Each call builds a new window on the stack and returns only after it has been closed. The
    // destructor then detaches it, whichever way exec ended.
    m.service_windows.FProgInterface = [&m] {
        FProgInterface window(m);
        window.exec();
    };
}

void FProgInterface::load() {
    loaded_ = true;
    ProgrammerService& w = m.FProgInterface;
    auto text = [this](int16_t n) { return q(m.MWzAdds.res_text(n)); };
    // Set before the service loads, so a change it reports during loading already reaches the
    // boxes.
    w.changed = [this] { refresh(); };
    setWindowTitle(q(w.caption()));
    // res_text: 399 8 398 397 9 396 395 394 393
    Label2->setText(text(399));
    SSCommand1->setText(text(8));
    SSCommand2_0->setText(text(398));
    SSCommand2_1->setText(text(397));
    SSCommand3->setText(text(9));
    SSCommand4->setText(text(396));
    SSCommand5->setText(text(395));
    SSFrame1_0->setTitle(text(394));
    SSFrame1_1->setTitle(text(393));
    SSFrame3->setTitle(q(w.value_frame_caption()));
    // The legend's colours are fixed per status, so they are filled once here and not in refresh.
    for (size_t i = 0; i < SSPanel2.size(); ++i)
        controls::fill_panel(SSPanel2[i], status_color(ProgrammerService::kLegend[i].status));
    w.load(handle());
    // Asked only after the service has loaded, as is whether the second tab is shown.
    Text4->setEnabled(w.value_enabled());
    Combo1->setCurrentIndex(0);
    SSTab2->setTabVisible(1, w.second_tab_shown());
    refresh();
    idle_pump_.start();
}

void FProgInterface::unload() {
    if (!loaded_) return;
    // Cleared first, so a further call returns at once. The callback goes before the service
    // unloads, so nothing it reports then can refresh this window.
    loaded_ = false;
    idle_pump_.stop();
    m.FProgInterface.changed = nullptr;
    m.FProgInterface.unload();
}

void FProgInterface::refresh() {
    const ProgrammerService& w = m.FProgInterface;
    for (size_t i = 0; i < SSPanel1.size(); ++i) {
        QLabel* p = SSPanel1[i];
        // An index for which the constructor made no panel holds null and is skipped.
        if (!p) continue;
        const auto& state = w.panels[i];
        // Equal values mean the panel is in the wrong state, for example hidden (true) while it
        // should be visible (true). isHidden is used because a panel on the tab behind is not
        // visible, though it was never hidden.
        if (p->isHidden() == state.visible) p->setVisible(state.visible);
        controls::fill_panel(p, state.color);
    }
    // Setting only a differing text keeps the cursor in place while the user types.
    if (Text1->text().toStdString() != w.programmer_text) Text1->setText(q(w.programmer_text));
    if (Text4->text().toStdString() != w.value_text()) {
        // Without the blocker, textChanged would hand the service's own value back to it as if the
        // user had edited it.
        const QSignalBlocker quiet(Text4);
        Text4->setText(q(w.value_text()));
    }
}

void FProgInterface::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) load();
}

void FProgInterface::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // A paint before load or after unload must not reach the service.
    if (!loaded_) return;
    // The service paints first, so the refresh after it shows any state that this has changed.
    m.FProgInterface.paint(handle());
    refresh();
}
