/*
 * Puts the start window's logic on the screen: the widgets only report events, and StartWindow
 * decides what they mean. Nearly all events go through handle(), which runs one step of the logic,
 * copies logic.controls into the widgets and closes the window once the logic asks for its unload.
 * The first show event loads the logic and then starts the timer. loaded_ and unloaded_ see to it
 * that loading and unloading each happen once, even when a step processes further events while it
 * runs. install() gives the machine the function that creates and shows the window.
 */
#include "windows/machine/Forvel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include <memory>

#include "machine/Machine.h"
#include "windows/core/QtFormPlace.h"
#include "windows/core/QtHelpEngine.h"
#include "windows/core/ControlHelpers.h"
#include "windows/jobs/FJobInterface.h"

namespace {

using controls::button;
using controls::label;
using controls::q;

constexpr int kWidth = 480, kHeight = 410;
// The status bar follows the start-up's texts while its waits process events.

}  // namespace

Forvel::Forvel(Machine& m, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), logic(m), m(m) {
    setObjectName("Forvel");
    setFixedSize(kWidth, kHeight);

    Label3 = label(this, "Label3(1)", QRect(20, 8, 440, 50));
    QFont title = Label3->font();
    title.setPointSize(28);
    title.setBold(true);
    title.setItalic(true);
    Label3->setFont(title);
    Label3->setText(StartWindow::kCaption);
    // A label has no signal for a double click, so eventFilter() picks it out for the title and
    // the picture.
    Label3->installEventFilter(this);
    Label2 = label(this, "Label2(0)", QRect(20, 60, 200, 20));

    Image1 = label(this, "Image1", QRect(20, 88, 210, 150));
    Image1->setFrameShape(QFrame::Box);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setText("Orvel");
    Image1->installEventFilter(this);
    SSCommand2 = button(this, "SSCommand2", QRect(250, 88, 210, 56));
    SSCommand2->setText(StartWindow::kCaption);
    SSCommand2->setFocusPolicy(Qt::NoFocus);

    Label6 = label(this, "Label6", QRect(250, 152, 210, 20));
    Label7 = label(this, "Label7", QRect(250, 172, 210, 20));
    SSCommand4 = button(this, "SSCommand4", QRect(250, 200, 210, 36));

    Check1 = new QCheckBox(this);
    Check1->setObjectName("Check1");
    Check1->setGeometry(20, 252, 220, 26);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    Combo1->setGeometry(250, 252, 90, 26);
    SSRibbonqx2 = button(this, "SSRibbonqx2", QRect(20, 288, 44, 26));
    SSRibbonqx2->setCheckable(true);
    Labelqx2 = label(this, "Labelqx2", QRect(72, 288, 260, 26));

    SSCommand1_0 = button(this, "SSCommand1(0)", QRect(20, 330, 134, 40));
    SSCommand1_1 = button(this, "SSCommand1(1)", QRect(173, 330, 134, 40));
    SSCommand3 = button(this, "SSCommand3", QRect(326, 330, 134, 40));

    Text2 = new QLineEdit(this);
    Text2->setObjectName("Text2");
    Text2->hide();
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setGeometry(0, kHeight - 26, kWidth, 26);
    StatusBar1->setSizeGripEnabled(false);

    Timer1000MS.setObjectName("Timer1000MS");
    // Only the interval is set here; the timer starts in showEvent(), after the logic has been
    // loaded.
    Timer1000MS.setInterval(StartWindow::kTimerIntervalMs);
    connect(&Timer1000MS, &QTimer::timeout, this, [this] { handle([this] { logic.timer_tick(); }); });

    // These signals come from the operator, not from setChecked() or setCurrentIndex(), so
    // show_controls() can set the widgets without starting another step.
    connect(SSCommand4, &QPushButton::clicked, this, [this] { handle([this] { logic.load_task(); }); });
    connect(Check1, &QCheckBox::clicked, this, [this](bool on) { handle([&] { logic.tick_box_click(on); }); });
    connect(Combo1, &QComboBox::activated, this, [this](int index) { handle([&] { logic.site_list_click(index); }); });
    connect(SSRibbonqx2, &QPushButton::clicked, this, [this](bool down) { handle([&] { logic.switch_click(down); }); });
    connect(SSCommand1_0, &QPushButton::clicked, this, [this] { handle([this] { logic.start(); }); });
    connect(SSCommand1_1, &QPushButton::clicked, this, [this] { handle([this] { logic.exit(); }); });
    // Help bypasses handle(): the controls are not refreshed afterwards and the window cannot
    // close through it.
    connect(SSCommand3, &QPushButton::clicked, this, [this] { logic.help(); });

    // exec() returns only when the dialog has closed, so the logic goes on after the operator's
    // choice. this->m is the member; the constructor's parameter is not captured.
    logic.show_job_dialog = [this] {
        FJobInterface dialog(this->m, this);
        dialog.exec();
    };
    logic.ask_password = [this](std::string& typed) { return ask_password(typed); };
    // repaint() draws at once, so the text is visible even if the start-up does not return to the
    // event loop soon. The hook captures this window, so the destructor has to clear it.
    m.start_status_changed = [this] {
        StatusBar1->showMessage(q(this->m.core.start_status_text));
        StatusBar1->repaint();
    };
}

void Forvel::install(Machine& m) {
    // A unique_ptr cannot be copied, which would make the lambda uncopyable too. The shared holder
    // allows copies, and they all refer to the same window.
    auto window = std::make_shared<std::unique_ptr<Forvel>>();
    m.show_start_window = [&m, window] {
        // The old window must go before the new one is made: its destructor clears
        // m.start_status_changed, which would otherwise remove the hook the new window has just
        // set.
        window->reset();
        // No window opens while the program ends.
        if (m.core.program_ending()) return;
        *window = std::make_unique<Forvel>(m);
        (*window)->show();
    };
}

Forvel::~Forvel() {
    m.start_status_changed = nullptr;
    // Covers a loaded window that is destroyed without having been closed through handle(), so
    // that the logic is still unloaded once.
    if (loaded_ && !unloaded_) logic.unload();
}

void Forvel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (loaded_) return;
    // Set before the load, so a further show event during it does not load a second time.
    loaded_ = true;
    handle([this] {
        QtFormPlace place(this);
        logic.load(place);
    });
    Timer1000MS.start();
}

void Forvel::paintEvent(QPaintEvent* event) {
    // Repeated at each paint, so this window becomes the help owner again when it is redrawn after
    // another window has taken that role.
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QWidget::paintEvent(event);
}

void Forvel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event comes both when the window gains and when it loses the activation;
    // isActiveWindow() leaves only the gain. An activation before the first show event has set
    // loaded_ is not passed on.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && loaded_) handle([this] { logic.activate(); });
}

void Forvel::closeEvent(QCloseEvent* event) {
    // No control box: only Start and Exit close the window.
    if (!logic.controls.unload) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool Forvel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Label3) handle([this] { logic.title_double_click(); });
        if (watched == Image1) handle([this] { logic.picture_double_click(); });
    }
    // The double click is not consumed; the label still receives it.
    return QWidget::eventFilter(watched, event);
}

template <class F>
void Forvel::handle(F&& f) {
    // Drops events that arrive after the unload, such as a late timer tick.
    if (unloaded_) return;
    f();
    show_controls();
    // f() may have run an event loop of its own, for example in the job dialog, and a nested
    // handle() may have unloaded the window there. The second test keeps the outer call from doing
    // it again.
    if (!logic.controls.unload || unloaded_) return;
    // Set before unload() and close(), so events these two cause do not start another step of the
    // logic.
    unloaded_ = true;
    Timer1000MS.stop();
    logic.unload();
    close();
}

void Forvel::show_controls() {
    const StartWindow::Controls& c = logic.controls;
    setWindowTitle(q(c.caption));
    Label2->setText(q(c.version));
    Label6->setText(q(c.task_caption));
    Label7->setText(q(m.core.present_job_label));
    SSCommand4->setText(q(c.load_task_caption));
    Check1->setText(q(c.tick_caption));
    Labelqx2->setText(q(c.switch_caption));
    SSCommand1_0->setText(q(c.start_caption));
    SSCommand1_1->setText(q(c.exit_caption));
    SSCommand3->setText(q(c.help_caption));
    for (QWidget* w : std::initializer_list<QWidget*>{Label6, Label7, Labelqx2, SSCommand4})
        w->setVisible(c.pexo_controls);

    QStringList items;
    for (int16_t site : c.sites) items << QString::number(site);
    QStringList shown;
    for (int i = 0; i < Combo1->count(); ++i) shown << Combo1->itemText(i);
    // The list is rebuilt only if the sites differ; otherwise a timer tick would clear it while
    // the operator has it open.
    if (items != shown) {
        Combo1->clear();
        Combo1->addItems(items);
    }
    Combo1->setCurrentIndex(c.selected);
    if (c.site_text_cleared && c.sites.empty()) Combo1->setCurrentIndex(-1);

    Check1->setChecked(c.ticked);
    Check1->setEnabled(c.tick_enabled);
    Combo1->setEnabled(c.list_enabled);
    SSRibbonqx2->setChecked(c.switch_down);
    SSCommand1_0->setEnabled(c.start_enabled);
    SSCommand4->setEnabled(c.load_task_enabled);
    SSCommand1_1->setEnabled(c.exit_enabled);
    // The timer is only stopped here, never restarted.
    if (!c.timer_enabled) Timer1000MS.stop();
    if (StatusBar1->currentMessage() != q(m.core.start_status_text))
        StatusBar1->showMessage(q(m.core.start_status_text));
}

bool Forvel::ask_password(std::string& typed) {
    QInputDialog dialog(this);
    dialog.setObjectName("PasswordDialog");
    dialog.setWindowTitle(q(m.MWzAdds.res_text(1)));
    dialog.setLabelText("Password:");
    dialog.setTextEchoMode(QLineEdit::Password);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // On cancel, typed keeps what the caller passed in and the result is false. An empty entry
    // confirmed with OK still counts as typed and gives true.
    if (ok) typed = dialog.textValue().toStdString();
    // The dialog keeps no copy of the typed text; the caller wipes its own.
    dialog.setTextValue(QString());
    return ok;
}
