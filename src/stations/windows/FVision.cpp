/*
 * Puts the vision link's teach, find and inspect commands behind buttons and shows the poses and
 * offsets they give. The first showing runs load, which fills the captions and sets the display
 * format; exit_click or the destructor runs unload to undo this. Each repaint reads the reference,
 * project name and score limit again, so changes made elsewhere appear without a signal. Find,
 * teach and inspection share busy_, which turns away a second command and also the exit until the
 * running one ends.
 */
#include "stations/windows/FVision.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <cmath>

#include "core/windows/ControlHelpers.h"
#include "core/Machine.h"
#include "core/NumberText.h"
#include "core/PackageRecords.h"
#include "core/windows/QtHelpEngine.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"
#include "platform/VisionLibrary.h"
#include "stations/CVisionSystem.h"

namespace {

using controls::button;
using controls::label;
using controls::q;
using controls::text_box;
// Reference and found pose use the same pattern, so the two rows can be compared digit by digit.
constexpr const char* kPoseFormat = "0.000";

// A pose or reference value with its prefix.
QString pose_text(const char* prefix, float v) {
    return q(prefix + numtext::format(static_cast<double>(v), kPoseFormat));
}

// An inspection offset in thousandths, cut toward zero.
QString offset_text(const char* prefix, double v) { return q(prefix + numtext::plain(std::trunc(v * 1000.0) + 0.0)); }

// Sets a text only when it differs, so that a repaint changes nothing that is shown already.
void set_if_changed(QLineEdit* box, const QString& s) {
    // Qt's setText also drops the selection and undo history and moves the cursor to the end,
    // which would disturb typing in Text8.
    if (box->text() != s) box->setText(s);
}

}  // namespace

// The title bar gets no close button, because CustomizeWindowHint is given with only the title
// hint. Most captions stay empty here and come from the text resources in load.
FVision::FVision(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m(m) {
    setObjectName("FVision");
    setWindowTitle(kCaption);
    setFixedSize(564, 350);

    // All six labels are created in index order because load addresses them by index. Their places
    // follow the layout instead, from top to bottom 5, 0, 1, 3, 4, 2.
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
    // Hidden, yet show_pose still writes the score into it.
    Text5->hide();

    Label2[3]->setGeometry(8, 176, 200, 20);
    Text6[0] = text_box(this, "Text6(0)", QRect(8, 198, 76, 22), true);
    for (int i = 1; i < 4; ++i)
        Text6[static_cast<size_t>(i)] =
            text_box(this, QString("Text6(%1)").arg(i), QRect(92 + (i - 1) * 84, 198, 80, 22), true);

    Label2[4]->setGeometry(8, 236, 90, 20);
    Text8 = text_box(this, "Text8", QRect(100, 234, 40, 22), false);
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
        // Three columns and two rows: i = 4 gives column 1 and row 1, so x = 424 and y = 200.
        auto* b = button(this, QString("SSCommand2(%1)").arg(i), QRect(360 + (i % 3) * 64, 170 + (i / 3) * 30, 60, 26));
        b->hide();
        SSCommand2[static_cast<size_t>(i)] = b;
    }

    SSCommand5 = button(this, "SSCommand5", QRect(8, 300, 88, 40));
    SSCommand6 = button(this, "SSCommand6", QRect(100, 300, 88, 40));
    SSCommand9 = button(this, "SSCommand9", QRect(192, 300, 88, 40));
    SSCommand3 = button(this, "SSCommand3", QRect(376, 300, 88, 40));
    SSCommand1 = button(this, "SSCommand1", QRect(468, 300, 88, 40));

    // The connections come after the initial texts. Were Text8 connected earlier, its starting
    // "80" would pass limit_changed's range test and be written to the package file.
    connect(SSCommand1, &QPushButton::clicked, this, &FVision::exit_click);
    connect(SSCommand3, &QPushButton::clicked, this, [this] { this->m.ContextIDs.show_help_topic(kHelpTopic); });
    connect(SSCommand5, &QPushButton::clicked, this, &FVision::teach_click);
    connect(SSCommand6, &QPushButton::clicked, this, &FVision::find_click);
    connect(SSCommand9, &QPushButton::clicked, this, &FVision::inspection_click);
    connect(SSRibbon1, &QPushButton::clicked, this, &FVision::light_click);
    // Follows toggled, so the caption also changes when code sets the state; light_click hangs on
    // clicked, which setChecked does not emit.
    connect(SSRibbon1, &QPushButton::toggled, SSRibbon1, [this](bool on) { SSRibbon1->setText(on ? "ON" : "OFF"); });
    connect(Text8, &QLineEdit::textChanged, this, &FVision::limit_changed);
}

FVision::~FVision() {
    // Covers a window destroyed without exit_click; after a regular exit loaded_ is already false
    // and nothing runs twice.
    if (loaded_) unload();
}

// res_text: 1 8 9 105 106 300 301 302 303 304 305 306 307 308
std::string FVision::text(int16_t number) { return m.MWzAdds.res_text(number); }

// ---- Load, paint and close ------------------------------------------------------------------

void FVision::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // loaded_ stays set until unload, so hiding and showing the window again does not repeat the
    // load.
    if (!loaded_) load();
}

void FVision::load() {
    loaded_ = true;
    // Cleared on each load, so a window object shown again refuses to close until its next exit.
    exiting_ = false;
    static constexpr int16_t kLabels[6] = {300, 301, 302, 303, 304, 305};
    for (size_t i = 0; i < 6; ++i) Label2[i]->setText(q(text(kLabels[i])));
    SSCommand5->setText(q(text(306)));
    SSCommand6->setText(q(text(307)));
    SSCommand9->setText(q(text(308)));
    SSCommand3->setText(q(text(9)));
    SSCommand1->setText(q(text(8)));
    // Pairs with the call in unload, which gives the same display format 2 when the window is
    // left.
    m.vision_library->AcuSetFormat(CVisionSystem::kDisplay, 0);
}

void FVision::paintEvent(QPaintEvent* event) {
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    show_reference();
    if (CVisionSystem* v = m.vision_link.get()) Label3->setText(q(v->ProjectFile()));
    // The stored limit replaces whatever the box holds, including a typed value that limit_changed
    // ignored. A differing text set here also emits textChanged and so runs limit_changed.
    set_if_changed(Text8, q(numtext::format(m.PackageTable[rec::vision_min_score], "##")));
    refresh_display();
    QDialog::paintEvent(event);
}

// Only exit_click sets exiting_; a close event from elsewhere is ignored, so unload cannot be
// bypassed this way.
void FVision::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

void FVision::unload() {
    loaded_ = false;
    m.vision_library->AcuSetFormat(CVisionSystem::kDisplay, 2);
    m.ContextIDs.quit_help();
}

void FVision::exit_click() {
    // A teach, find or inspection under way ends first.
    if (busy_) return;
    if (loaded_) unload();
    // Set before accept, so that a close event arising from it is let through.
    exiting_ = true;
    accept();
}

// ---- Display --------------------------------------------------------------------------------

void FVision::refresh_display() {
    // The display is touched only for a COGNEX system on real hardware; otherwise callers may call
    // this freely and nothing happens.
    if (m.settings.VisionSystem != "COGNEX" || m.core.hardware_simulation) return;
    m.vision_library->AcuSetPosition(kDisplay, 20, 20);
    m.vision_library->AcuRefresh(kDisplay, 0);
}

// Runs on every repaint, hence set_if_changed; show_pose runs only after a command and sets its
// texts directly.
void FVision::show_reference() {
    CVisionSystem* v = m.vision_link.get();
    if (!v) return;
    static constexpr const char* kPrefixes[3] = {"X: ", "Y: ", "A: "};
    for (int16_t i = 0; i < 3; ++i)
        set_if_changed(Text7[static_cast<size_t>(i)], pose_text(kPrefixes[i], v->REQ_Ref_WorldPosition(i)));
}

void FVision::show_pose() {
    CVisionSystem* v = m.vision_link.get();
    if (!v) return;
    Text1->setText(pose_text("X: ", v->REQ_WorldPosition(0)));
    Text2->setText(pose_text("Y: ", v->REQ_WorldPosition(1)));
    Text3->setText(pose_text("A: ", v->REQ_WorldPosition(2)));
    // The box numbers do not follow the pose indices: index 3, the score, goes to Text5 and index
    // 4 to Text4.
    Text5->setText(pose_text("S: ", v->REQ_WorldPosition(3)));
    Text4->setText(pose_text("V: ", v->REQ_WorldPosition(4)));
}

void FVision::log(const std::string& event, const std::string& comment) {
    m.Morvel.log_event(m.clock.now(), m.core.run_number, event, comment);
}

// ---- Commands -------------------------------------------------------------------------------

void FVision::find_click() {
    CVisionSystem* v = m.vision_link.get();
    if (busy_ || !v) return;
    // Should the vision call let window events run, a second press finds the flag set and returns
    // at the check above.
    busy_ = true;
    v->find();
    show_pose();
    refresh_display();
    busy_ = false;
}

void FVision::teach_click() {
    CVisionSystem* v = m.vision_link.get();
    if (busy_ || !v) return;
    busy_ = true;
    v->teach();
    refresh_display();
    // Finds the pattern just taught, so the operator sees its pose and score data before deciding
    // whether to save.
    v->find();
    show_pose();
    refresh_display();
    // Only Yes saves the position, shows the new reference and writes the log entry; any other
    // answer leaves all three undone.
    if (m.MWzAdds.message_box(text(105) + "\r" + text(106), MB_STYLE_YES_NO, text(1)) == MB_YES) {
        v->save_position();
        show_reference();
        log(std::string(kCaption) + ":" + SSCommand5->text().toStdString(), "OK");
    }
    refresh_display();
    busy_ = false;
}

void FVision::inspection_click() {
    CVisionSystem* v = m.vision_link.get();
    if (busy_ || !v) return;
    busy_ = true;
    vbool status = VB_FALSE;
    double x = 0.0, y = 0.0, r = 0.0;
    // The returned text decides the result; status is only handed over as an output argument.
    if (v->VisionInspection(status, x, y, r, CVisionSystem::kNoRotation) == "PASS") {
        Text6[0]->setText("PASS");
        // offset_text multiplies by 1000 and cuts: 0.0127 gives 12 and -0.0127 gives -12. A value
        // of -0.0004 cuts to negative zero, which adding 0.0 turns into plain zero.
        Text6[1]->setText(offset_text("X=", x));
        Text6[2]->setText(offset_text("Y=", y));
        Text6[3]->setText(offset_text("A=", r));
    } else {
        Text6[0]->setText("FAIL");
    }
    refresh_display();
    show_pose();
    refresh_display();
    busy_ = false;
}

// The button is checkable, so pressed is its state after the click. On and off go through
// different objects, Mquibo and MProgrammer.
void FVision::light_click(bool pressed) {
    if (pressed)
        m.Mquibo.vision_light_on();
    else
        m.MProgrammer.vision_light_off();
}

void FVision::limit_changed(const QString& typed) {
    const double value = leading_number(typed.toStdString());
    // Runs on every text change, so while 85 is typed the 8 alone is ignored and 85 is stored.
    // Both bounds are exclusive, and the negated form also rejects a NaN.
    if (!(value > 30 && value < 101)) return;
    // Halves go to the even neighbour: 84.5 is stored as 84 and 85.5 as 86.
    m.PackageTable.set(rec::vision_min_score, static_cast<int32_t>(round_half_even(value)));
    m.Morvel.write_package_file(m.CStdJob->Package());
}

// ---- Operations no control calls --------------------------------------------------------------

void FVision::snapshot() {
    m.vision_library->AcuAcquire(CVisionSystem::kImage, 1);
    m.vision_library->AcuSave("Search00.proces", kSnapshotFile);
    // The library takes the Windows path as it stands, while QPixmap needs the native one. The
    // file must be saved first, because the picture is read back from it.
    const QPixmap picture(q(m.paths.to_native_matching_case(kSnapshotFile).string()));
    Image1->setPixmap(picture.scaled(Image1->size(), Qt::KeepAspectRatio));
    refresh_display();
}

void FVision::start_vision() {
    if (CVisionSystem* v = m.vision_link.get()) v->start_acuwin();
}

void FVision::load_project() {
    CVisionSystem* v = m.vision_link.get();
    if (!v) return;
    // Loads the project that the link itself names, with the project folder put in front.
    v->load_project(CVisionSystem::kProjectFolder + v->ProjectFile());
    log(std::string(kCaption) + ":" + v->ProjectFile(), "loaded");
}

void FVision::exit_vision() {
    if (CVisionSystem* v = m.vision_link.get()) v->exit_acuwin();
}
