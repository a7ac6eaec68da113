/*
 * Builds a modal dialog of five text panels and three buttons over a RunTimeStatus object that it
 * owns. Clicks go to that object, and its changed hook leads back to refresh(), which copies the
 * panel texts. load() runs at the first show and unload() at Close or destruction, with loaded_
 * keeping the two paired. Between them a timer keeps the machine's pump going, as exec() holds up
 * the caller.
 */
#include "windows/run/FRunTimeStatus.h"

#include <QLabel>
#include <QPushButton>

#include "machine/Machine.h"
#include "windows/core/ControlHelpers.h"
#include "run/RunTimeStatus.h"

namespace {

using controls::button;
using controls::q;

constexpr int kPanelWidth = 150;
constexpr int kPanelHeight = 150;
constexpr int kPanelGap = 6;

QLabel* panel(QWidget* parent, const QString& name, QRect place) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMargin(4);
    return l;
}

}  // namespace

FRunTimeStatus::FRunTimeStatus(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m(m),
      logic_(std::make_unique<RunTimeStatus>(m)) {
    setObjectName("FRunTimeStatus");
    setWindowTitle(RunTimeStatus::kCaption);
    setModal(true);
    // Sequencer leftmost, then gantry, X, Y, Z.
    const std::array<int, 5> column{1, 2, 3, 4, 0};
    for (size_t i = 0; i < SSPanel1.size(); ++i) {
        // Panel 4 is in column 0 at x = 6, panel 0 in column 1 at 6 + 156 = 162.
        const int x = kPanelGap + column[i] * (kPanelWidth + kPanelGap);
        SSPanel1[i] = panel(this, QString("SSPanel1(%1)").arg(i), QRect(x, kPanelGap, kPanelWidth, kPanelHeight));
    }
    const int buttons_y = kPanelGap * 2 + kPanelHeight;
    SSRibbon1 = button(this, "SSRibbon1", QRect(kPanelGap, buttons_y, 110, 32));
    SSRibbon1->setCheckable(true);
    SSRibbon1->setText("SingleStep");
    SSRibbon1->setToolTip("SingleStep");
    SSCommand2 = button(this, "SSCommand2", QRect(kPanelGap + 120, buttons_y, 110, 32));
    SSCommand2->setText(q(m.MWzAdds.res_text(3910)));
    const int width = kPanelGap + 5 * (kPanelWidth + kPanelGap);
    // The width is 6 + 5 * 156 = 786, so this button runs from 670 to 780 and ends flush with the
    // last panel.
    SSCommand1_0 = button(this, "SSCommand1(0)", QRect(width - 116, buttons_y, 110, 32));
    SSCommand1_0->setText(q(m.MWzAdds.res_text(3907)));
    setFixedSize(width, buttons_y + 32 + kPanelGap);

    RunTimeStatus& w = *logic_;
    connect(SSCommand2, &QPushButton::clicked, this, [&w] { w.SSCommand2_Click(); });
    connect(SSRibbon1, &QPushButton::toggled, this, [&w](bool on) { w.SSRibbon1_Click(on); });
    connect(SSCommand1_0, &QPushButton::clicked, this, [this] {
        logic_->SSCommand1_Click();
        unload();
        accept();
    });
    idle_pump_.setInterval(50);
    connect(&idle_pump_, &QTimer::timeout, this, [this] { this->m.pump.process_pending(); });
}

FRunTimeStatus::~FRunTimeStatus() { unload(); }

void FRunTimeStatus::install(Machine& m) {
    m.Frunning.show_run_time_status_window = [&m] {
        FRunTimeStatus window(m);
        window.exec();
    };
}

void FRunTimeStatus::load() {
    loaded_ = true;
    // Set before the logic loads, so that changes it reports while loading are shown.
    logic_->changed = [this] { refresh(); };
    logic_->load();
    idle_pump_.start();
}

void FRunTimeStatus::unload() {
    // Close unloads first and the destructor calls this again, which then does nothing.
    if (!loaded_) return;
    loaded_ = false;
    idle_pump_.stop();
    // Cleared before the logic unloads, so no late change reaches refresh().
    logic_->changed = nullptr;
    logic_->unload();
}

void FRunTimeStatus::refresh() {
    for (size_t i = 0; i < SSPanel1.size(); ++i) {
        QString text = q(logic_->panels[i]);
        text.replace('\r', '\n');
        if (SSPanel1[i]->text() != text) SSPanel1[i]->setText(text);
    }
}

void FRunTimeStatus::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) load();
}
