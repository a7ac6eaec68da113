/*
 * Shows an on-screen keyboard that edits one line of text and hands it to the logic, which can
 * write it into a text box of another window. The first show event loads the start text and masks
 * the line when a password is asked for; each key click sends the whole line through logic_ and
 * puts the result back. OK passes the line to confirm with a QtKeyboardTargets, Exit does not, and
 * both leave by unload, which clears a password, ends the help and closes the dialog.
 */
#include "windows/core/Fkeyboard.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <string>

#include "windows/core/ControlHelpers.h"
#include "machine/Machine.h"
#include "windows/core/QtHelpEngine.h"
#include "platform/PasswordHash.h"

namespace {

using controls::px;
using controls::q;
// The text-box arrays Text1 of the program's windows.
class QtKeyboardTargets final : public KeyboardTargets {
public:
    // False tells the caller that nothing took the text: the number finds no window, the window
    // has no such box (field 3 is the widget named Text1(3)), or the widget has no text property.
    bool set_text1(int32_t window, int16_t field, const std::string& text) override {
        QWidget* w = QtHelpEngine::window_of(window);
        if (!w) return false;
        QWidget* box = w->findChild<QWidget*>(QString("Text1(%1)").arg(field));
        return box && box->setProperty("text", q(text));
    }
};

struct KeyPlace {
    int16_t index;
    int left, top;  // twips inside the key's frame
};

// The letter block in the order of its rows, and the numeric block.
constexpr std::array<KeyPlace, 26> kLetterKeys{{
    {27, 60, 300},    {33, 675, 300},   {15, 1290, 300},  {28, 1905, 300},  {30, 2520, 300},  {36, 3135, 300},
    {31, 3750, 300},  {19, 4365, 300},  {25, 4980, 300},  {26, 5595, 300},  {11, 180, 1080},  {29, 795, 1080},
    {14, 1410, 1080}, {16, 2025, 1080}, {17, 2640, 1080}, {18, 3255, 1080}, {20, 3870, 1080}, {21, 4485, 1080},
    {22, 5100, 1080}, {35, 360, 1800},  {34, 975, 1800},  {13, 1590, 1800}, {32, 2205, 1800}, {12, 2820, 1800},
    {24, 3435, 1800}, {23, 4050, 1800},
}};
constexpr std::array<KeyPlace, 11> kNumericKeys{{
    {7, 360, 330},
    {8, 1160, 330},
    {9, 1960, 330},
    {4, 360, 1080},
    {5, 1160, 1080},
    {6, 1960, 1080},
    {1, 360, 1800},
    {2, 1160, 1800},
    {3, 1960, 1800},
    {0, 360, 2520},
    {10, 1160, 2520},
}};
// In pixels a key is 37 wide: key 27 starts at 4 and ends at 41, key 33 starts at 45, which leaves
// a gap of 4.
constexpr int kKeyWidth = 555, kKeyHeight = 540;

// A key: typing goes on in the edit line.
QPushButton* key(QWidget* parent, const QString& name, const QString& caption, QRect place) {
    QPushButton* b = controls::button(parent, name, place, caption);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

Fkeyboard::Fkeyboard(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m(m), logic_(m) {
    setObjectName("Fkeyboard");
    setWindowTitle("KEY BOARD");
    setModal(true);
    setFixedSize(px(9255), px(5295));

    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text1->setGeometry(px(120), px(120), px(5415), px(375));
    Text1->setStyleSheet("lineedit-password-character: 42");
    SSCommand3 = key(this, "SSCommand3", "<<<<", QRect(px(5760), px(120), px(1575), px(495)));

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName("Frame2");
    Frame2->setGeometry(px(60), px(720), px(6195), px(3255));
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(px(6300), px(720), px(2760), px(3255));
    auto add_key = [this](QWidget* frame, const KeyPlace& k, int width) {
        const auto i = static_cast<size_t>(k.index);
        // The slot is the key's index, not its place in the table: the first letter key goes into
        // slot 27. load and key_click use the same index.
        SSCommand2[i] = key(frame, QString("SSCommand2(%1)").arg(k.index), q(logic_.key_caption(k.index)),
                            QRect(px(k.left), px(k.top), px(width), px(kKeyHeight)));
        // k is captured by value, because for the space bar it refers to a temporary that is gone
        // by the time of a click.
        connect(SSCommand2[i], &QPushButton::clicked, this, [this, k] { key_click(k.index); });
    };
    for (const KeyPlace& k : kLetterKeys) add_key(Frame2, k, kKeyWidth);
    add_key(Frame2, {OnScreenKeyboard::kSpaceBar, 600, 2520}, 4515);
    for (const KeyPlace& k : kNumericKeys) add_key(Frame1, k, kKeyWidth);

    QStyle* style = this->style();
    SSCommand1[1] = key(this, "SSCommand1(1)", "&OK", QRect(px(5052), px(4296), px(1092), px(876)));
    SSCommand1[1]->setIcon(style->standardIcon(QStyle::SP_DialogOkButton));
    SSCommand4 = key(this, "SSCommand4", "", QRect(px(6492), px(4296), px(1092), px(876)));
    SSCommand4->setIcon(style->standardIcon(QStyle::SP_DialogHelpButton));
    SSCommand1[0] = key(this, "SSCommand1(0)", "", QRect(px(7932), px(4296), px(1092), px(876)));
    SSCommand1[0]->setIcon(style->standardIcon(QStyle::SP_DialogCancelButton));

    connect(SSCommand3, &QPushButton::clicked, this, &Fkeyboard::backspace_click);
    connect(SSCommand1[1], &QPushButton::clicked, this, &Fkeyboard::ok_click);
    connect(SSCommand1[0], &QPushButton::clicked, this, &Fkeyboard::exit_click);
    connect(SSCommand4, &QPushButton::clicked, this,
            [this] { this->m.ContextIDs.show_help_topic(OnScreenKeyboard::kHelpTopic); });
}

Fkeyboard::~Fkeyboard() {
    // Whatever way the window goes, its edit line does not keep a password (setText, unlike
    // clear, drops the undo history too).
    if (m.core.keyboard_password) Text1->setText(QString());
}

void Fkeyboard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A further show event of the open window must not load again, as that would overwrite what
    // has been typed.
    if (!loaded_) load();
}

void Fkeyboard::paintEvent(QPaintEvent* event) {
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QDialog::paintEvent(event);
}

void Fkeyboard::load() {
    loaded_ = true;
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    // The echo mode is set before the text, so that a start text is masked from the moment it is
    // in the line.
    Text1->setEchoMode(m.core.keyboard_password ? QLineEdit::Password : QLineEdit::Normal);
    std::string start = logic_.start_text();
    Text1->setText(q(start));
    // The edit line has its own copy by now; this one is wiped rather than left behind in freed
    // memory.
    if (m.core.keyboard_password) password_hash::wipe(start);
    // These two captions are asked for again at each load; the other keys keep the caption they
    // got in the constructor.
    for (int16_t i : {int16_t{35}, int16_t{36}}) SSCommand2[static_cast<size_t>(i)]->setText(q(logic_.key_caption(i)));
    SSCommand1[0]->setText(q(m.MWzAdds.res_text(8)));
    SSCommand4->setText(q(m.MWzAdds.res_text(9)));
    Text1->setFocus();
}

// The logic gets the text without the cursor's place, and setText leaves the cursor at the end.
void Fkeyboard::key_click(int16_t index) { Text1->setText(q(logic_.after_key(Text1->text().toStdString(), index))); }

void Fkeyboard::backspace_click() { Text1->setText(q(OnScreenKeyboard::after_backspace(Text1->text().toStdString()))); }

void Fkeyboard::ReturnKeyinput() {
    QtKeyboardTargets targets;
    std::string edit = Text1->text().toStdString();
    logic_.ReturnKeyinput(edit, targets);
    if (m.core.keyboard_password) password_hash::wipe(edit);
}

void Fkeyboard::ok_click() {
    QtKeyboardTargets targets;
    std::string edit = Text1->text().toStdString();
    logic_.confirm(edit, targets);
    unload(Accepted);
}

void Fkeyboard::exit_click() { unload(Rejected); }

void Fkeyboard::unload(int result) {
    // loaded_ guards the closing steps: a second call, even one made while the first still runs,
    // does nothing, so help ends just once for each load.
    if (!loaded_) return;
    loaded_ = false;
    if (m.core.keyboard_password) Text1->setText(QString());
    m.ContextIDs.quit_help();
    // done comes last: it hides the dialog and ends its exec, and by then a password is gone from
    // the line.
    done(result);
}
