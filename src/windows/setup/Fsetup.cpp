/*
 * Builds the set-up window's widgets at fixed places and puts them in front of a SetupWindow,
 * which holds the state and decides what each event means. Operator events go through handle,
 * which runs one logic handler at a time under busy_ and then copies the logic's state back into
 * the widgets with show_controls. The first show loads the logic and starts idle_pump. When a
 * handler leaves unload_requested set, handle unloads the logic and closes the window, and
 * unloaded_ then keeps later events out.
 */
#include "windows/setup/Fsetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <utility>

#include "core/Canvas.h"
#include "machine/Machine.h"
#include "core/StatusColors.h"
#include "windows/core/Fkeyboard.h"
#include "windows/machine/Fsystem.h"
#include "windows/core/QtHelpEngine.h"
#include "windows/core/ControlHelpers.h"

namespace {

using controls::button;
using controls::q;

// The bottom row of buttons ends at 468 + 44 = 512 and the status bar starts at 560 - 26 = 534, so
// a lower height soon makes them overlap.
constexpr int kWidth = 760, kHeight = 560;
using controls::label;

// Most fields of the window only show what the logic holds.
QLineEdit* box(QWidget* parent, const QString& name, QRect place, bool read_only = true) {
    return controls::text_box(parent, name, place, read_only);
}

}  // namespace

// In the initialisers m is the parameter, so logic and idle_pump can use it before the member
// reference is bound. busy_ and unloaded_ are declared after idle_pump and get their values later,
// so its condition means something only once construction is done.
Fsetup::Fsetup(Machine& m, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      logic(m),
      idle_pump(
          m.pump, [this] { return !busy_ && !unloaded_; }, [this] { show_panel_controls(); }, this),
      m(m) {
    setObjectName("Fsetup");
    setFixedSize(kWidth, kHeight);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    SSTab1->setGeometry(8, 8, kWidth - 16, 450);
    for (int i = 0; i < 5; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QString("SSTab1_page(%1)").arg(i));
        SSTab1_pages[static_cast<size_t>(i)] = page;
        // Only tab 3 gets its text here. The others start blank and take the logic's captions in
        // show_controls, which skips empty captions and so does not wipe this one.
        SSTab1->addTab(page, i == 3 ? q(m.MWzAdds.res_text(3911)) : QString());
    }
    // Task Info.: the job, its package, the password and the quantity.
    QWidget* task = SSTab1_pages[1];
    Label1[5] = label(task, "Label1(5)", QRect(10, 12, 130, 22));
    Text2[1] = box(task, "Text2(1)", QRect(150, 10, 360, 24));
    Label1[0] = label(task, "Label1(0)", QRect(10, 42, 130, 22));
    Text1[0] = box(task, "Text1(0)", QRect(150, 40, 360, 24));
    Label1[4] = label(task, "Label1(4)", QRect(10, 72, 130, 22));
    Text1[2] = box(task, "Text1(2)", QRect(150, 70, 360, 24));
    Label1[2] = label(task, "Label1(2)", QRect(10, 102, 130, 22));
    Text1[3] = box(task, "Text1(3)", QRect(150, 100, 120, 24));
    Label1[1] = label(task, "Label1(1)", QRect(10, 132, 130, 22));
    Text1[1] = box(task, "Text1(1)", QRect(150, 130, 120, 24));
    Text1[1]->setEchoMode(QLineEdit::Password);
    Label1[3] = label(task, "Label1(3)", QRect(10, 162, 130, 22));
    Text2[0] = box(task, "Text2(0)", QRect(150, 160, 360, 24));
    Label17 = label(task, "Label17", QRect(10, 192, 130, 22));
    Label17->setText("Device:");
    Text11 = box(task, "Text11", QRect(150, 190, 220, 24));
    Label10 = label(task, "Label10", QRect(10, 222, 130, 22));
    Label10->setText("VisionPRJ:");
    Text4 = box(task, "Text4", QRect(150, 220, 220, 24));
    File1 = new QListWidget(task);
    File1->setObjectName("File1");
    File1->setGeometry(530, 10, 190, 240);
    SSRibbon1 = controls::switch_button(task, "SSRibbon1", QRect(10, 262, 44, 26));
    Label11 = label(task, "Label11", QRect(62, 264, 200, 22));
    SSCommand4 = button(task, "SSCommand4", QRect(280, 262, 170, 30));
    SSCommand5 = button(task, "SSCommand5", QRect(460, 262, 130, 30));
    SSFrame6 = controls::group_box(task, "SSFrame6", QRect(10, 300, 710, 110));
    Label1[6] = label(SSFrame6, "Label1(6)", QRect(10, 24, 100, 22));
    // The false makes Text5 editable; the other fields made through box in this constructor are
    // read-only.
    Text5 = box(SSFrame6, "Text5", QRect(110, 22, 200, 24), false);
    SSCommand7 = button(SSFrame6, "SSCommand7", QRect(320, 20, 130, 28));
    Text6 = new QPlainTextEdit(SSFrame6);
    Text6->setObjectName("Text6");
    Text6->setGeometry(460, 18, 240, 84);
    Text6->setReadOnly(true);
    // A text edit's mouse events arrive at its viewport, so the filter sits there and eventFilter
    // compares against the viewport too.
    Text6->viewport()->installEventFilter(this);
    for (int i : {0, 1, 2, 3}) Text1[static_cast<size_t>(i)]->installEventFilter(this);
    for (QLineEdit* field : Text2) field->installEventFilter(this);

    // Options: the input and output kinds beside the roles and switches of the options page.
    Text8 = box(SSTab1_pages[0], "Text8", QRect(500, 12, 110, 24));
    Text9 = box(SSTab1_pages[0], "Text9", QRect(620, 12, 110, 24));

    SSCommand1[3] = button(this, "SSCommand1(3)", QRect(8, 468, 170, 44));
    SSCommand1[1] = button(this, "SSCommand1(1)", QRect(196, 468, 170, 44));
    SSCommand1[0] = button(this, "SSCommand1(0)", QRect(384, 468, 170, 44));
    SSCommand3 = button(this, "SSCommand3", QRect(572, 468, 180, 44));
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setGeometry(0, kHeight - 26, kWidth, 26);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1_Panel2 = new QLabel(StatusBar1);
    StatusBar1_Panel2->setObjectName("StatusBar1_Panel2");
    StatusBar1->addPermanentWidget(StatusBar1_Panel2);

    // Entry 2 of SSCommand1 stays null, so the index list has to leave it out.
    for (int i : {0, 1, 3})
        connect(SSCommand1[static_cast<size_t>(i)], &QPushButton::clicked, this,
                [this, i] { handle([&] { logic.SSCommand1_Click(static_cast<int16_t>(i)); }); });
    connect(SSCommand3, &QPushButton::clicked, this, [this] { handle([this] { logic.SSCommand3_Click(); }); });
    connect(SSCommand4, &QPushButton::clicked, this, [this] { handle([this] { logic.SSCommand4_Click(); }); });
    connect(SSCommand5, &QPushButton::clicked, this, [this] { handle([this] { logic.SSCommand5_Click(); }); });
    connect(SSCommand7, &QPushButton::clicked, this, [this] {
        // The typed text is put into the logic's control before SSCommand7_Click runs, because no
        // signal of Text5 is connected here to carry it over earlier.
        logic.control("Text5").text = Text5->text().toStdString();
        handle([this] { logic.SSCommand7_Click(); });
    });
    connect(SSRibbon1, &QPushButton::clicked, this,
            [this](bool down) { handle([&] { logic.SSRibbon1_Click(down); }); });
    connect(File1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { handle([&] { logic.File1_Click(item->text().toStdString()); }); });
    for (int i : {0, 1, 2, 3}) {
        // textChanged also reports text set by code, which textEdited would not. These fields are
        // read-only, so code is what fills them.
        connect(Text1[static_cast<size_t>(i)], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            handle_raised([&] { logic.Text1_Change(static_cast<int16_t>(i), text.toStdString()); });
        });
    }
    // Connected after the pages were added, so the index change from adding the first tab does not
    // reach the logic.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int index) {
        if (busy_) return;  // the window itself turned the tab
        // Stored before the handler runs because show_controls afterwards turns the strip to this
        // index. If the operator goes from tab 1 to tab 2 and this still held 1, the refresh would
        // jump back to 1.
        logic.SSTab1_tab = static_cast<int16_t>(index);
        handle([&] { logic.SSTab1_Click(index); });
    });

    // The logic gets a plain pointer while place_ owns the object, which still exists when the
    // destructor body unloads the logic.
    place_ = std::make_unique<QtFormPlace>(this);
    logic.place = place_.get();
    // The dialogs opened by these callbacks run their own event loop until they are dismissed.
    // Window events keep arriving meanwhile, and busy_ is what makes handle refuse them.
    logic.standard_message = [this](const std::string& text) {
        QMessageBox box(QMessageBox::NoIcon, SetupWindow::kProgramName, q(text), QMessageBox::Ok, this);
        box.setObjectName("StandardMessage");
        box.exec();
    };
    logic.show_service_menu = [this] {
        // this->m is the member; a plain m would name the constructor's parameter, which the
        // lambda does not capture.
        Fsystem menu(this->m, this);
        menu.exec();
    };
    logic.show_keyboard = [this] {
        Fkeyboard keyboard(this->m, this);
        keyboard.exec();
    };
    // Calls show_controls directly so that a running handler can show an intermediate state;
    // handle would refuse it while busy_ is set.
    logic.show_controls_now = [this] { show_controls(); };
    // What the job display sets by name, shown through the same binder as the panels.
    job_bindings_.named(this, logic.controls);

    // The panels, roles and option switches come on their own pages, placed on their tabs.
    create_panel_controls();
    const std::array<std::pair<const char*, int>, 2> pages{{{"OptionsPage", 0}, {"PanelsPage", 2}}};
    for (const auto& [name, tab] : pages) {
        if (auto* page = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
            // Changing the parent hides a widget, so the page needs the show() below even if it
            // was visible before.
            page->setParent(SSTab1_pages[static_cast<size_t>(tab)]);
            page->move(4, 4);
            page->show();
        }
    }
}

// The child widgets are deleted by the base class after this class's members are gone, so their
// connections are cut here; a late signal would otherwise run a lambda on destroyed members.
// Unloading comes last and is skipped if handle already did it or the window was never shown.
Fsetup::~Fsetup() {
    idle_pump.stop();
    // No field reports a change while the window is taken down.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    if (loaded_ && !unloaded_) logic.unload();
}

// The shared holder lets copies of the lambda refer to the same window, as a lambda that captured
// a unique_ptr itself could not be copied. The machine is held by reference and must outlive the
// delayed call.
void Fsetup::install(Machine& m) {
    auto window = std::make_shared<std::unique_ptr<Fsetup>>();
    m.show_setup_window = [&m, window] {
        // Opened once the start window's Start has returned, so that the start window may go
        // while this one loads.
        QTimer::singleShot(0, [&m, window] {
            // The old window is destroyed, and unloaded if need be, before the new one is built.
            // Assignment alone would construct the new one while the old still existed.
            window->reset();
            *window = std::make_unique<Fsetup>(m);
            (*window)->show();
        });
    };
}

void Fsetup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (loaded_) return;
    // Set before loading, so a further show event during the load does not load again.
    loaded_ = true;
    logic.window_handle = QtHelpEngine::handle_of(this);
    handle([this] { logic.load(); });
    // The load itself may ask to unload; handle has then already stopped the pump and closed the
    // window, and it must not be started again.
    if (!unloaded_) idle_pump.start();
}

void Fsetup::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !loaded_ || unloaded_) return;
    if (!isActiveWindow()) {
        // Only switches the status timer off: safe, and wanted, inside a running handler too.
        activation_pending_ = false;
        // Uses handle_raised because handle would drop the call during a running handler. With two
        // prompts in a row, the first closing sets activation_pending_, the second opening clears
        // it, and its closing sets it again, so activate runs once at the end.
        handle_raised([this] { logic.deactivate(); });
        return;
    }
    // A modal window opened by a handler (a prompt, the service menu) gives the activation
    // back while that handler still runs, whose waits may go on over released objects (Exit):
    // the activation, and with it the status timer, waits until the handler has ended.
    if (busy_) {
        activation_pending_ = true;
        return;
    }
    handle([this] { logic.activate(); });
}

void Fsetup::closeEvent(QCloseEvent* event) {
    // Only Exit (or a package that could not be read) closes the window.
    if (!logic.unload_requested) {
        // The close() call in handle passes through here as well, so unload_requested must still
        // be set after logic.unload() or the window would stay open.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool Fsetup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && !busy_) {
        // The release is not consumed, so the field still processes it. For Text1 the index is
        // captured by value because the timer fires after this loop has ended, and handle checks
        // busy_ again at that moment.
        for (int i : {0, 1, 2, 3}) {
            if (watched == Text1[static_cast<size_t>(i)]) {
                // After the click itself has been handled, so the keyboard opens over a window
                // that is no longer in a mouse event.
                QTimer::singleShot(0, this, [this, i] { handle([&] { logic.Text1_Click(static_cast<int16_t>(i)); }); });
                return false;
            }
        }
        for (int i : {0, 1}) {
            if (watched == Text2[static_cast<size_t>(i)]) {
                handle([&] { logic.Text2_Click(i); });
                return false;
            }
        }
        if (watched == Text6->viewport()) handle([this] { logic.Text6_Click(); });
    }
    return QWidget::eventFilter(watched, event);
}

template <class F>
void Fsetup::handle(F&& f) {
    // An event refused here is dropped, not queued.
    if (unloaded_ || busy_) return;
    {
        // The destructor clears busy_ even if the handler throws; otherwise the window would
        // refuse events from then on.
        struct Busy {
            bool& b;
            explicit Busy(bool& busy) : b(busy) { b = true; }
            ~Busy() { b = false; }
        } busy(busy_);
        f();
        // A postponed activation runs while busy_ is still set, so no other handler can slip in
        // between. It is dropped if the window has lost the activation again.
        if (activation_pending_ && !logic.unload_requested && !unloaded_) {
            activation_pending_ = false;
            if (isActiveWindow()) logic.activate();
        }
    }
    // Must follow the inner block, since the pump's condition is false as long as busy_ is set.
    idle_pump.look_again();
    show_controls();
    // busy_ is already clear during the refresh, so a nested handle could have unloaded first;
    // testing unloaded_ again keeps unload from running twice.
    if (!logic.unload_requested || unloaded_) return;
    // Set before unloading so that events raised by unload or close are refused.
    unloaded_ = true;
    idle_pump.stop();
    logic.unload();
    close();
}

template <class F>
void Fsetup::handle_raised(F&& f) {
    if (unloaded_) return;
    // The nested call skips the refresh and the unload check, as the outer handle does both when
    // it ends. If the keyboard fills Text1(3) during Text1_Click(3), Text1_Change(3) runs inside
    // that click.
    if (busy_) {
        f();
        return;
    }
    handle(std::forward<F>(f));
}

void Fsetup::panel_event(const std::function<void()>& handler) {
    // A widget that the window sets while showing the logic raises no event of its own.
    if (panel_syncing_) return;
    // Takes the strict path: a panel event during another handler is dropped.
    handle([&] { handler(); });
}

void Fsetup::show_controls() {
    const SetupWindow& s = logic;
    setWindowTitle(q(s.caption));
    if (StatusBar1->currentMessage() != q(s.status_message)) StatusBar1->showMessage(q(s.status_message));
    StatusBar1_Panel2->setText(q(s.version));
    job_bindings_.refresh();

    {
        // handle calls this with busy_ already clear, so the guard in the currentChanged lambda
        // would not hold back index changes made here; the blocker does.
        const QSignalBlocker quiet(SSTab1);
        for (int i = 0; i < 5; ++i) {
            const SetupWindow::Tab& t = s.SSTab1_tabs[static_cast<size_t>(i)];
            if (!t.caption.empty()) SSTab1->setTabText(i, q(t.caption));
            SSTab1->setTabVisible(i, t.visible);
            SSTab1->setTabEnabled(i, t.enabled);
        }
        // An index out of range or of a hidden tab leaves the strip where it is.
        if (s.SSTab1_tab >= 0 && s.SSTab1_tab < 5 && SSTab1->isTabVisible(s.SSTab1_tab))
            SSTab1->setCurrentIndex(s.SSTab1_tab);
    }

    QStringList files;
    for (const auto& f : s.File1) files << q(f);
    QStringList shown;
    for (int i = 0; i < File1->count(); ++i) shown << File1->item(i)->text();
    // Refilling only on a difference keeps the list's selection and scroll position across the
    // frequent refreshes.
    if (files != shown) {
        File1->clear();
        File1->addItems(files);
    }
    // Both conditions are needed: a timer that is merely off for the moment leaves the pump
    // running.
    if (!s.Timer1.enabled() && s.timer_stays_off) idle_pump.stop();
    show_panel_controls();
}
