/*
 * Builds the panel area of the Fsetup window: site and socket panels, status buttons, role fields
 * and option switches. The create methods make each widget once and register a closure with
 * panel_bindings_ that copies its state out of logic.panels. User events travel the other way,
 * through panel_event into a handler of logic. When the logic changes something it calls
 * panels_changed, and show_panel_controls runs the closures again, so the widgets hold no state of
 * their own that matters. A status reaches a panel either by clicks or by a drag that carries the
 * button's index as text.
 */
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "core/Canvas.h"
#include "core/Areas.h"
#include "machine/Machine.h"
#include "windows/core/ControlHelpers.h"
#include "windows/setup/Fsetup.h"

namespace {

using controls::plain_caption;
using controls::q;

// What a dragged status button carries: its index.
constexpr const char* kStatusButtonMime = "application/x-orvel-status-button";

// The steps exceed the panel size by 12 pixels across and 8 down, which is the gap between sites.
// The width must stay divisible by 4, because four sockets of 26 pixels share one site.
constexpr int kPanelWidth = 104, kPanelHeight = 52, kColumnStep = 116, kRowStep = 60;

// A site or socket panel: a click selects it, and a status button dropped on it applies.
class SocketPanel final : public QLabel {
public:
    // The index is the panel's place in logic.panels.SSPanel1, and both callbacks report it.
    // Without setAcceptDrops Qt would deliver no drag events here.
    SocketPanel(QWidget* parent, int index) : QLabel(parent), index_(index) {
        setObjectName(QString("SSPanel1(%1)").arg(index));
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(2);
        setAcceptDrops(true);
    }
    // Both callbacks start empty and are set after construction. The handlers test them first,
    // since calling an empty std::function throws.
    std::function<void(int)> click;
    std::function<void(int, int)> drop;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && click) click(index_);
    }
    // Qt delivers a drop only where the drag was accepted on entry, so text or files dragged in
    // from elsewhere are refused at this point.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasFormat(kStatusButtonMime)) e->acceptProposedAction();
    }
    // The payload is decimal text, so "3" gives source 3. A failed toInt returns 0, which is also
    // the first button's index; that is why ok decides and not the value.
    void dropEvent(QDropEvent* e) override {
        bool ok = false;
        const int source = e->mimeData()->data(kStatusButtonMime).toInt(&ok);
        if (!ok || !drop) return;
        e->acceptProposedAction();
        drop(index_, source);
    }

private:
    int index_;
};

// A status button: the left button applies its status (press and click, applied once), the
// right button drags it onto a panel.
class StatusButton final : public QLabel {
public:
    StatusButton(QWidget* parent, int index) : QLabel(parent), index_(index) {
        setObjectName(QString("SSPanel2(%1)").arg(index));
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(2);
    }
    // Gets the index and the button number: 2 for the right button, 1 for any other.
    std::function<void(int, int)> mouse_down;
    std::function<void(int)> click;

protected:
    // A press is reported first, whichever button it was. A right press then goes on to start the
    // drag, while a left one waits for its release to count as a click.
    void mousePressEvent(QMouseEvent* e) override {
        const int button = e->button() == Qt::RightButton ? 2 : 1;
        if (mouse_down) mouse_down(index_, button);
        if (button != 2) return;
        // No delete is needed: Qt disposes of the drag object after the drag, and setMimeData
        // hands the data over to it.
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setData(kStatusButtonMime, QByteArray::number(index_));
        drag->setMimeData(data);
        // Blocks in an event loop of its own until the drop or a cancel. A panel's drop handler
        // therefore runs before this call returns.
        drag->exec(Qt::CopyAction);
    }
    // Qt keeps sending mouse events to the widget that was pressed, so the release may lie outside
    // it. Testing the rectangle lets the user cancel a click by moving off the button.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && click) click(index_);
    }

private:
    int index_;
};

// A read-only field whose click steps its value.
class ClickField final : public QLineEdit {
public:
    // Read-only keeps the keyboard from changing the text; a new value arrives through the binding
    // after the logic has stepped it.
    ClickField(QWidget* parent, const QString& name) : QLineEdit(parent) {
        setObjectName(name);
        setReadOnly(true);
        setAlignment(Qt::AlignCenter);
    }
    std::function<void()> click;

protected:
    // The base handler is not called, so a click neither places the cursor nor starts a selection.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && click) click();
    }
};

// A label that reports its clicks (the marking label).
class ClickLabel final : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> click;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && click) click();
    }
};

}  // namespace

// Returns true only when the dialog was accepted, and writes typed only then; after a cancel the
// caller's string is as it was. An accepted empty entry returns true with an empty string.
bool Fsetup::ask_panel_password(std::string& typed) {
    QInputDialog dialog(this);
    dialog.setObjectName("PasswordDialog");
    dialog.setWindowTitle(q(m.MWzAdds.res_text(1)));
    dialog.setLabelText(q(m.MWzAdds.res_text(402)));
    dialog.setTextEchoMode(QLineEdit::Password);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok) typed = dialog.textValue().toStdString();
    // Empties the entry field once its text has been copied, before the dialog is destroyed.
    dialog.setTextValue(QString());
    return ok;
}

// The closure keeps a reference to control, not a copy, so the caller must pass an object that
// lives as long as the binding, such as a member of logic.panels.
QLabel* Fsetup::panel_label(QWidget* parent, const QString& name, QRect place, const SetupWindow::PanelCtl& control) {
    QLabel* l = controls::label(parent, name, place);
    l->setWordWrap(true);
    panel_bindings_.bind(l, control, [l, &control] { l->setText(plain_caption(control.caption)); });
    return l;
}

// The member pointer is stored in the closure and called on logic with the new switch position, so
// one helper serves every ribbon.
void Fsetup::panel_ribbon(QWidget* parent, const char* name, QRect place, SetupWindow::PanelSwitch& s,
                          void (SetupWindow::*handler)(bool)) {
    panel_bindings_.ribbon(parent, name, place, s,
                           [this, handler](bool on) { panel_event([&] { (logic.*handler)(on); }); });
}

// Listens to clicked and not to toggled: setChecked does not emit clicked, so a refresh cannot run
// the handler again. The tick follows s.pressed at each refresh, so a change the logic did not
// take over is undone on screen.
void Fsetup::panel_check(QWidget* parent, const char* name, QRect place, SetupWindow::PanelSwitch& s,
                         void (SetupWindow::*handler)(bool)) {
    auto* b = new QCheckBox(parent);
    b->setObjectName(name);
    b->setGeometry(place);
    connect(b, &QCheckBox::clicked, this, [this, handler](bool on) { panel_event([&] { (logic.*handler)(on); }); });
    panel_bindings_.bind(b, s, [b, &s] {
        b->setText(q(s.caption));
        b->setChecked(s.pressed);
    });
}

void Fsetup::create_panel_controls() {
    // The order matters: this call makes PanelsPage, the parent of the status buttons, and
    // create_role_fields makes OptionsPage, the parent of the option switches.
    create_programmer_panels();
    create_status_buttons();
    create_role_fields();
    create_option_switches();

    // What the window gives the logic.
    SetupWindow& w = logic;
    // The hooks capture this window, so they must not be called after it is gone. They are set
    // once all the controls exist.
    w.ask_password = [this](std::string& typed) { return ask_panel_password(typed); };
    w.is_active = [this] { return isActiveWindow(); };
    w.panels_changed = [this] { show_panel_controls(); };
}

// The programmer sites' and sockets' panels, on two tabs of twelve sites.
void Fsetup::create_programmer_panels() {
    SetupWindow::PanelControls& c = logic.panels;
    PanelsPage = new QWidget(this);
    PanelsPage->setObjectName("PanelsPage");
    PanelsPage->setGeometry(500, 4, 372, 380);
    panel_tabs_ = new QTabWidget(PanelsPage);
    panel_tabs_->setObjectName("SSTab2");
    panel_tabs_->setGeometry(0, 0, 372, 282);
    // The pages have no parent yet; addTab takes them over.
    QWidget* pages[2] = {new QWidget, new QWidget};
    panel_tabs_->addTab(pages[0], "Prog1 ... Prog12");
    panel_tabs_->addTab(pages[1], "Prog13 ... Prog24");
    // Ordered by the service's panel index, so that entry i belongs to SSPanel1[i]. The loop that
    // connects the panels dereferences every entry, so large_panel and small_panel must together
    // cover each index below kPanels.
    std::array<SocketPanel*, ProgrammerService::kPanels> socket_panels{};
    for (int n = 1; n <= areas::kProgrammers; ++n) {
        // Sites run down a column before the next one starts, four to a column. Site 6 has i = 5,
        // so column 1 and row 1, at x = 120 and y = 64. Site 13 starts again with i = 0 on the
        // second page.
        const int i = (n - 1) % 12;
        const QRect place(4 + (i / 4) * kColumnStep, 4 + (i % 4) * kRowStep, kPanelWidth, kPanelHeight);
        QWidget* page = pages[(n - 1) / 12];
        auto* site = new SocketPanel(page, ProgrammerService::large_panel(n));
        site->setGeometry(place);
        site->setText(QString("Prog %1").arg(n));
        socket_panels[static_cast<size_t>(ProgrammerService::large_panel(n))] = site;
        // Sites up to kSmallSites get four socket panels besides the large one. They cover the
        // same rectangle, and the visible flags in the logic decide which of them show.
        if (n > ProgrammerService::kSmallSites) continue;
        for (int s = 1; s <= 4; ++s) {
            const int index = ProgrammerService::small_panel(n, s);
            auto* socket = new SocketPanel(page, index);
            // 104 / 4 gives 26 pixels, so socket 3 starts 52 pixels right of the site's edge.
            const int width = kPanelWidth / 4;
            socket->setGeometry(place.x() + (s - 1) * width, place.y(), width, kPanelHeight);
            socket->setText(QString::number(s));
            socket_panels[static_cast<size_t>(index)] = socket;
        }
    }
    for (size_t i = 0; i < socket_panels.size(); ++i) {
        SocketPanel* p = socket_panels[i];
        p->click = [this](int index) { panel_event([&] { logic.SSPanel1_Click(index); }); };
        p->drop = [this](int index, int source) { panel_event([&] { logic.SSPanel1_DragDrop(index, source); }); };
        const ProgrammerService::Panel& state = c.SSPanel1[i];
        // The state is captured by reference and read anew at each refresh, while i is copied
        // because the loop variable is gone by then.
        panel_bindings_.bind(p, [this, p, &state, i] {
            p->setVisible(state.visible);
            controls::fill_panel(p, state.color);
            // The selected panel is pressed, every other raised.
            const bool pressed = static_cast<size_t>(logic.selected_panel) == i;
            // A negative selected_panel becomes a huge number in the cast and matches no index, so
            // no panel is shown pressed.
            p->setFrameShadow(pressed ? QFrame::Sunken : QFrame::Raised);
        });
    }
}

// The status buttons below the panels.
void Fsetup::create_status_buttons() {
    SetupWindow::PanelControls& c = logic.panels;
    for (int i = 0; i < 8; ++i) {
        auto* b = new StatusButton(PanelsPage, i);
        // Two rows of four below the tabs, which end at 282: button 5 lies at x = 93, y = 320.
        b->setGeometry((i % 4) * 93, 290 + (i / 4) * 30, 90, 26);
        QFont small = b->font();
        small.setPointSizeF(7);
        b->setFont(small);
        // A left click reaches the logic twice, as SSPanel2_MouseDown with 1 and, on release, as
        // SSPanel2_Click. A right press arrives as SSPanel2_MouseDown with 2, and a drop then
        // follows through SSPanel1_DragDrop.
        b->mouse_down = [this](int index, int button) {
            panel_event([&] { logic.SSPanel2_MouseDown(index, button); });
        };
        b->click = [this](int index) { panel_event([&] { logic.SSPanel2_Click(index); }); };
        const auto k = static_cast<size_t>(i);
        panel_bindings_.bind(b, c.SSPanel2[k], [b, &c, k] {
            b->setText(q(c.SSPanel2[k].caption));
            controls::fill_panel(b, c.SSPanel2_color[k]);
        });
    }
}

// The roles of the trays and tubes, the tube lanes and the beep time.
void Fsetup::create_role_fields() {
    SetupWindow::PanelControls& c = logic.panels;
    OptionsPage = new QWidget(this);
    OptionsPage->setObjectName("OptionsPage");
    OptionsPage->setGeometry(4, 4, 490, 380);
    auto* roles = new QGroupBox(OptionsPage);
    roles->setObjectName("RolesFrame");
    roles->setGeometry(0, 0, 230, 300);
    for (int i = 0; i < 8; ++i) {
        const auto k = static_cast<size_t>(i);
        // The last four rows move down 40 pixels to leave room for SSCommand2. Row 3 ends at 112,
        // the button takes 118 to 150, and row 4 starts at 156.
        const int y = 12 + i * 26 + (i >= 4 ? 40 : 0);
        panel_label(roles, QString("Label15(%1)").arg(i), QRect(6, y, 80, 22), c.Label15[k]);
        auto* f = new ClickField(roles, QString("Text10(%1)").arg(i));
        f->setGeometry(90, y, 130, 22);
        f->click = [this, i] { panel_event([&] { logic.Text10_Click(i); }); };
        panel_bindings_.bind(f, c.Text10[k], [f, &c, k] {
            if (f->text() != q(c.Text10[k].text)) f->setText(q(c.Text10[k].text));
        });
    }
    panel_bindings_.button(roles, "SSCommand2", QRect(90, 118, 130, 32), c.SSCommand2,
                           [this] { panel_event([&] { logic.SSCommand2_Click(); }); });
    panel_label(roles, "Label4(1)", QRect(6, 270, 150, 26), c.Label4_1);
    auto* lanes = new ClickField(roles, "Text3");
    lanes->setGeometry(160, 270, 60, 22);
    lanes->click = [this] { panel_event([&] { logic.Text3_Click(); }); };
    panel_bindings_.bind(lanes, c.Text3, [lanes, &c] {
        if (lanes->text() != q(c.Text3.text)) lanes->setText(q(c.Text3.text));
    });

    panel_label(OptionsPage, "Label3", QRect(6, 306, 120, 22), c.Label3);
    auto* beep = new QLineEdit(OptionsPage);
    beep->setObjectName("Text7");
    beep->setGeometry(130, 306, 90, 22);
    // textEdited fires for typing but not for setText, so the refresh below does not call
    // Text7_Change.
    connect(beep, &QLineEdit::textEdited, this,
            [this](const QString& t) { panel_event([&] { logic.Text7_Change(t.toStdString()); }); });
    panel_bindings_.bind(beep, c.Text7, [beep, &c] {
        // An equal text is left alone, because setText would move the cursor to the end while the
        // user types in the middle.
        if (beep->text() != q(c.Text7.text)) beep->setText(q(c.Text7.text));
    });
}

// The option switches beside the roles.
void Fsetup::create_option_switches() {
    SetupWindow::PanelControls& c = logic.panels;
    struct Row {
        const char* label;
        SetupWindow::PanelCtl* caption;
        const char* name;
        SetupWindow::PanelSwitch* state;
        void (SetupWindow::*handler)(bool);
    };
    // The table order is the order on screen. The caption and state pointers lead into
    // logic.panels, so nothing depends on this local array once the method returns.
    const Row rows[] = {
        {"Label5", &c.Label5, "SSRibbon1wz", &c.SSRibbon1wz, &SetupWindow::SSRibbon1wz_Click},
        {"Label6", &c.Label6, "SSRibbon2wz", &c.SSRibbon2wz, &SetupWindow::SSRibbon2wz_Click},
        {nullptr, &c.Label7, "SSRibbon3wz", &c.SSRibbon3wz, &SetupWindow::SSRibbon3wz_Click},
        {"Label8", &c.Label8, "SSRibbon4wz", &c.SSRibbon4wz, &SetupWindow::SSRibbon4wz_Click},
        {"Label9", &c.Label9, "SSRibbon5wz", &c.SSRibbon5wz, &SetupWindow::SSRibbon5wz_Click},
        {"Label16", &c.Label16, "SSRibbon7wz", &c.SSRibbon7wz, &SetupWindow::SSRibbon7wz_Click},
        {"Label14", &c.Label14, "SSRibbon2", &c.SSRibbon2, &SetupWindow::SSRibbon2_Click},
    };
    int y = 4;
    for (const Row& r : rows) {
        if (r.label) {
            panel_label(OptionsPage, r.label, QRect(240, y, 170, 26), *r.caption);
        } else {
            // The row without a label name is built by hand, because its label also takes clicks
            // and switches to italic, which panel_label does not offer.
            auto* marking = new ClickLabel(OptionsPage);
            marking->setObjectName("Label7");
            marking->setGeometry(240, y, 170, 26);
            marking->click = [this] { panel_event([&] { logic.Label7_Click(); }); };
            panel_bindings_.bind(marking, c.Label7, [marking, &c] {
                marking->setText(plain_caption(c.Label7.caption));
                QFont f = marking->font();
                f.setItalic(c.Label7_italic);
                marking->setFont(f);
            });
        }
        panel_ribbon(OptionsPage, r.name, QRect(414, y, 70, 26), *r.state, r.handler);
        y += 30;
    }
    // After seven rows y is 4 + 7 * 30 = 214, so the check boxes start at 214, 238 and 262 and end
    // above the frames at 334.
    panel_check(OptionsPage, "SSCheck5", QRect(240, y, 244, 22), c.SSCheck5, &SetupWindow::SSCheck5_Click);
    panel_check(OptionsPage, "SSCheck51", QRect(240, y + 24, 244, 22), c.SSCheck51, &SetupWindow::SSCheck51_Click);
    panel_check(OptionsPage, "SSCheck52", QRect(240, y + 48, 244, 22), c.SSCheck52, &SetupWindow::SSCheck52_Click);

    QGroupBox* wrap = panel_bindings_.frame(OptionsPage, "Frame1", QRect(0, 334, 240, 46), c.Frame1);
    panel_label(wrap, "Label2", QRect(6, 18, 150, 22), c.Label2);
    panel_ribbon(wrap, "SSRibbon3", QRect(160, 16, 70, 24), c.SSRibbon3, &SetupWindow::SSRibbon3_Click);
    QGroupBox* fast = panel_bindings_.frame(OptionsPage, "Frame2", QRect(244, 334, 240, 46), c.Frame2);
    panel_label(fast, "Label18", QRect(6, 18, 150, 22), c.Label18);
    panel_ribbon(fast, "SSRibbon4", QRect(160, 16, 70, 24), c.SSRibbon4, &SetupWindow::SSRibbon4_Click);
}

// panel_syncing_ marks the span in which the widgets change because of the logic and not because
// of the user. It must be cleared again on the way out, so an early return has no place here.
void Fsetup::show_panel_controls() {
    panel_syncing_ = true;
    panel_bindings_.refresh();
    // Tab 1 holds sites 13 to 24. Hiding it keeps the page and its panels, so their bindings
    // remain valid.
    if (panel_tabs_) panel_tabs_->setTabVisible(1, logic.panels.SSTab2_second_tab);
    panel_syncing_ = false;
}
