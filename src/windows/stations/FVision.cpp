/*
 * Shows the vision service window and passes its commands to the service object. Teach, find and
 * inspection go through run_function, which refuses a second start and holds the window meanwhile.
 * Results come back as texts of the service, copied into the boxes by show_texts both on the
 * changed hook and at each paint. The service is loaded at the first showing, and closeEvent
 * refuses to close until exit_click has unloaded it and set exiting_.
 */
#include "windows/stations/FVision.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "windows/core/ControlHelpers.h"
#include "windows/core/FunctionHold.h"
#include "machine/Machine.h"
#include "windows/core/QtHelpEngine.h"

namespace {

using controls::button;
using controls::label;
using controls::q;
using controls::text_box;
// Sets a text only when it differs, so that a repaint changes nothing that is shown already.
void set_if_changed(QLineEdit* box, const QString& s) {
    if (box->text() != s) box->setText(s);
}

}  // namespace

FVision::FVision(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m(m), service(m) {
    service.changed = [this] { show_texts(); };
    setObjectName("FVision");
    setWindowTitle(kCaption);
    setFixedSize(564, 350);

    // Made without a place and positioned one by one below, because the index does not follow the
    // screen: from top to bottom they are 5, 0, 1, 3, 4 and 2.
    for (int i = 0; i < 6; ++i) Label2[static_cast<size_t>(i)] = label(this, QString("Label2(%1)").arg(i), {});
    Label2[5]->setGeometry(8, 10, 110, 20);
    Label3 = label(this, "Label3", QRect(120, 10, 220, 20));

    Label2[0]->setGeometry(8, 38, 200, 20);
    for (int i = 0; i < 3; ++i)
        Text7[static_cast<size_t>(i)] =
            text_box(this, QString("Text7(%1)").arg(i), QRect(8 + i * 112, 60, 104, 22), true);

    Label2[1]->setGeometry(8, 94, 200, 20);
    Text1 = text_box(this, "Text1", QRect(8, 116, 104, 22), true);
    Text2 = text_box(this, "Text2", QRect(120, 116, 104, 22), true);
    Text3 = text_box(this, "Text3", QRect(232, 116, 104, 22), true);
    Text4 = text_box(this, "Text4", QRect(8, 142, 104, 22), true);
    Text5 = text_box(this, "Text5", QRect(120, 142, 104, 22), true);
    // Hidden but still filled: show_texts writes pose[3] into it.
    Text5->hide();

    Label2[3]->setGeometry(8, 176, 200, 20);
    Text6[0] = text_box(this, "Text6(0)", QRect(8, 198, 76, 22), true);
    for (int i = 1; i < 4; ++i)
        Text6[static_cast<size_t>(i)] =
            text_box(this, QString("Text6(%1)").arg(i), QRect(92 + (i - 1) * 84, 198, 80, 22), true);

    Label2[4]->setGeometry(8, 236, 90, 20);
    Text8 = text_box(this, "Text8", QRect(100, 234, 40, 22), false);
    // Set before textChanged is connected, so this starting value is not reported to the service
    // as typed.
    Text8->setText("80");
    Label1 = label(this, "Label1", QRect(146, 236, 20, 20));
    Label1->setText("%");

    Label2[2]->setGeometry(8, 266, 90, 20);
    SSRibbon1 = button(this, "SSRibbon1", QRect(100, 262, 60, 26));
    SSRibbon1->setCheckable(true);
    SSRibbon1->setText("OFF");

    Image1 = label(this, "Image1", QRect(360, 10, 192, 144));
    Image1->setFrameShape(QFrame::Box);
    Image1->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < 6; ++i) {
        auto* b = button(this, QString("SSCommand2(%1)").arg(i), QRect(360 + (i % 3) * 64, 170 + (i / 3) * 30, 60, 26));
        b->hide();
        SSCommand2[static_cast<size_t>(i)] = b;
    }

    SSCommand5 = button(this, "SSCommand5", QRect(8, 300, 88, 40));
    SSCommand6 = button(this, "SSCommand6", QRect(100, 300, 88, 40));
    SSCommand9 = button(this, "SSCommand9", QRect(192, 300, 88, 40));
    SSCommand3 = button(this, "SSCommand3", QRect(376, 300, 88, 40));
    SSCommand1 = button(this, "SSCommand1", QRect(468, 300, 88, 40));

    connect(SSCommand1, &QPushButton::clicked, this, &FVision::exit_click);
    connect(SSCommand3, &QPushButton::clicked, this, [this] { service.show_help(); });
    connect(SSCommand5, &QPushButton::clicked, this, &FVision::teach_click);
    connect(SSCommand6, &QPushButton::clicked, this, &FVision::find_click);
    connect(SSCommand9, &QPushButton::clicked, this, &FVision::inspection_click);
    connect(SSRibbon1, &QPushButton::clicked, this, &FVision::light_click);
    // toggled also fires for setChecked, unlike clicked. The caption therefore follows when
    // light_click puts the button back.
    connect(SSRibbon1, &QPushButton::toggled, SSRibbon1, [this](bool on) { SSRibbon1->setText(on ? "ON" : "OFF"); });
    // textChanged fires for setText too, so a limit written by paintEvent also passes through
    // limit_typed. The exchange ends once box and service agree, as set_if_changed then writes
    // nothing.
    connect(Text8, &QLineEdit::textChanged, this, &FVision::limit_changed);
}

FVision::~FVision() {
    // Covers a window destroyed while still loaded, without exit_click.
    if (loaded_) unload();
}

// res_text: 1 8 9 105 106 300 301 302 303 304 305 306 307 308
std::string FVision::text(int16_t number) { return m.MWzAdds.res_text(number); }

// ---- Load, paint and close ------------------------------------------------------------------

void FVision::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) load();
}

void FVision::load() {
    loaded_ = true;
    // Reset so that a window shown again after an exit refuses to close as before.
    exiting_ = false;
    static constexpr int16_t kLabels[6] = {300, 301, 302, 303, 304, 305};
    for (size_t i = 0; i < 6; ++i) Label2[i]->setText(q(text(kLabels[i])));
    SSCommand5->setText(q(text(306)));
    SSCommand6->setText(q(text(307)));
    SSCommand9->setText(q(text(308)));
    SSCommand3->setText(q(text(9)));
    SSCommand1->setText(q(text(8)));
    service.load();
}

void FVision::paintEvent(QPaintEvent* event) {
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    // Read before show_texts, so that the boxes show the current reference in this same paint.
    service.read_reference();
    show_texts();
    // Without a vision link the label keeps the text it has.
    if (m.vision_link) Label3->setText(q(service.project_file()));
    set_if_changed(Text8, q(service.min_score_text()));
    service.refresh_display();
    QDialog::paintEvent(event);
}

// A close request is ignored until exit_click has set exiting_, so it cannot bypass the unloading.
void FVision::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

void FVision::unload() {
    // Cleared first, so that the destructor does not unload the service again.
    loaded_ = false;
    service.unload();
}

void FVision::exit_click() {
    // A teach, find or inspection under way ends first.
    if (service.busy) return;
    if (loaded_) unload();
    // Set before accept, so that a close event that follows is let through.
    exiting_ = true;
    accept();
}

// ---- Display --------------------------------------------------------------------------------

void FVision::refresh_display() { service.refresh_display(); }

void FVision::show_texts() {
    for (size_t i = 0; i < 3; ++i) set_if_changed(Text7[i], q(service.reference[i]));
    // Text5 comes before Text4 here: pose[3] goes to the hidden box and pose[4] to the visible
    // Text4. Sorting the names would swap the two values.
    QLineEdit* pose_boxes[5] = {Text1, Text2, Text3, Text5, Text4};
    for (size_t i = 0; i < 5; ++i) set_if_changed(pose_boxes[i], q(service.pose[i]));
    for (size_t i = 0; i < 4; ++i) set_if_changed(Text6[i], q(service.inspection[i]));
}

// ---- Commands -------------------------------------------------------------------------------

void FVision::run_function(const std::function<void()>& function) {
    if (service.busy) return;
    const FunctionHold hold(this, {});
    function();
}

void FVision::find_click() {
    run_function([this] { service.find(); });
}

void FVision::teach_click() {
    // Passes the button's caption as it is shown, so the service gets the text loaded from
    // resource 306.
    run_function([this] { service.teach(SSCommand5->text().toStdString()); });
}

void FVision::inspection_click() {
    run_function([this] { service.inspect(); });
}

void FVision::light_click(bool pressed) {
    // The button has already switched when clicked arrives. If the service refuses, it is set
    // back; setChecked does not emit clicked, so this does not call light_click again.
    if (!service.light(pressed)) SSRibbon1->setChecked(!pressed);
}

void FVision::limit_changed(const QString& typed) { service.limit_typed(typed.toStdString()); }

// ---- Operations no control calls --------------------------------------------------------------

void FVision::snapshot() {
    const QPixmap picture(q(service.snapshot()));
    // The picture is fitted into the 192 by 144 label with its proportions kept: 640 by 480 fills
    // it, while a square picture becomes 144 by 144. A file that cannot be loaded gives a null
    // pixmap and leaves the label empty.
    Image1->setPixmap(picture.scaled(Image1->size(), Qt::KeepAspectRatio));
    service.refresh_display();
}

void FVision::start_vision() { service.start_vision(); }

void FVision::load_project() { service.load_project(); }

void FVision::exit_vision() { service.exit_vision(); }
