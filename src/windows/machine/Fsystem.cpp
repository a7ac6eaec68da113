/*
 * Lays out the service menu and opens its dialogs, while the ServiceMenu object supplies the
 * frames, the buttons, their captions and which of them are shown. The constructor places the
 * buttons from the menu's tables and stores in menu.show the functions that open the dialogs. A
 * click goes through click() to menu.open(). Captions and visibility are set in load(), which runs
 * at each new showing because done() resets loaded_.
 */
#include "windows/machine/Fsystem.h"

#include <QGroupBox>
#include <QPushButton>

#include "windows/areas/FTrayUnloader.h"
#include "windows/areas/FTrayloader.h"
#include "machine/Machine.h"
#include "windows/core/FLogFile.h"
#include "windows/machine/Frecipe.h"
#include "windows/core/QtFormPlace.h"
#include "windows/core/QtHelpEngine.h"
#include "windows/motion_io/FIOInterface.h"
#include "windows/motion_io/FServor.h"
#include "windows/motion_io/Fquibo.h"
#include "windows/stations/FVision.h"
#include "windows/core/ControlHelpers.h"

namespace {

using controls::button;
using controls::q;

// The dialog lives on the stack: exec() blocks until it is closed and it is destroyed right after,
// so each opening starts with a new one.
template <class W>
void show_modal(Machine& m, QWidget* parent) {
    W window(m, parent);
    window.exec();
}

// Frames in two columns of two; each holds up to three buttons in a column.
constexpr int kFrameWidth = 170, kFrameHeight = 150;
// With the button pitch of 39 used below, the third button of a frame runs from y = 106 to 139 and
// still fits the frame height of 150. A fourth would not.
constexpr int kButtonWidth = 140, kButtonHeight = 33;
constexpr int kMargin = 8;

QRect frame_place(ServiceMenu::Frame f) {
    // Adjust and Interfaces on top, Hardware and Files below.
    const int column = (f == ServiceMenu::Adjust || f == ServiceMenu::Hardware) ? 0 : 1;
    const int row = (f == ServiceMenu::Adjust || f == ServiceMenu::Interfaces) ? 0 : 1;
    // For example, Hardware is column 0, row 1 and lands at x = 8, y = 8 + 158 = 166.
    return {kMargin + column * (kFrameWidth + kMargin), kMargin + row * (kFrameHeight + kMargin), kFrameWidth,
            kFrameHeight};
}

}  // namespace

Fsystem::Fsystem(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), menu(m), m(m) {
    setObjectName("Fsystem");
    setModal(true);
    // Two frames with three margins give 2 * 170 + 24 = 364 in width. The height adds a row for
    // the lower buttons: 2 * 150 + 24 + 33 + 8 = 365.
    const int width = 2 * kFrameWidth + 3 * kMargin;
    const int height = 2 * kFrameHeight + 3 * kMargin + kButtonHeight + kMargin;
    setFixedSize(width, height);

    for (int f = 0; f < ServiceMenu::kFrameCount; ++f) {
        const auto frame = static_cast<ServiceMenu::Frame>(f);
        frames[f] = new QGroupBox(this);
        frames[f]->setObjectName(ServiceMenu::kFrames[f].name);
        frames[f]->setGeometry(frame_place(frame));
    }
    // Counts the buttons already placed in each frame, so the order of kButtons is also their
    // order from top to bottom.
    std::array<int, ServiceMenu::kFrameCount> in_frame{};
    for (int b = 0; b < ServiceMenu::kButtonCount; ++b) {
        const auto& def = ServiceMenu::kButtons[b];
        const int slot = in_frame[def.frame]++;
        buttons[b] = button(
            frames[def.frame], def.name,
            QRect((kFrameWidth - kButtonWidth) / 2, 28 + slot * (kButtonHeight + 6), kButtonWidth, kButtonHeight));
        const auto which = static_cast<ServiceMenu::Button>(b);
        connect(buttons[b], &QPushButton::clicked, this, [this, which] { click(which); });
    }
    const int bottom = height - kMargin - kButtonHeight;
    // Each of the two buttons takes 95 + 8 pixels from the right edge: this one starts at 364 -
    // 206 = 158, the next at 261.
    SSCommand8 = button(this, "SSCommand8", QRect(width - 2 * (95 + kMargin), bottom, 95, kButtonHeight));
    SSCommand1 = button(this, "SSCommand1(0)", QRect(width - 95 - kMargin, bottom, 95, kButtonHeight));
    connect(SSCommand8, &QPushButton::clicked, this, [this] { menu.help(); });
    connect(SSCommand1, &QPushButton::clicked, this, [this] { done(Accepted); });

    // The functions capture this, which is sound as menu is a member and goes with the window.
    // Passing this as the parent puts each dialog above the menu.
    menu.show[ServiceMenu::TrayLoader] = [this] { show_modal<FTrayloader>(this->m, this); };
    menu.show[ServiceMenu::TrayUnloader] = [this] { show_modal<FTrayUnloader>(this->m, this); };
    menu.show[ServiceMenu::Vision] = [this] { show_modal<FVision>(this->m, this); };
    menu.show[ServiceMenu::MiscIO] = [this] { show_modal<FIOInterface>(this->m, this); };
    menu.show[ServiceMenu::Quibo] = [this] { show_modal<Fquibo>(this->m, this); };
    menu.show[ServiceMenu::Servos] = [this] { show_modal<FServor>(this->m, this); };
    menu.show[ServiceMenu::PackageFile] = [this] { show_modal<Frecipe>(this->m, this); };
    menu.show[ServiceMenu::LogFile] = [this] { show_modal<FLogFile>(this->m, this); };
}

void Fsystem::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) load();
}

void Fsystem::paintEvent(QPaintEvent* event) {
    // A dialog opened from here may have become the help owner, as Frecipe does when it loads; the
    // next paint of this window takes the role back.
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QDialog::paintEvent(event);
}

void Fsystem::load() {
    loaded_ = true;
    // The menu is loaded before it is asked for captions and visibility below.
    menu.load();
    for (int b = 0; b < ServiceMenu::kButtonCount; ++b) {
        const auto which = static_cast<ServiceMenu::Button>(b);
        // The places were fixed in the constructor, so a hidden button leaves its gap and the ones
        // below it do not move up.
        buttons[b]->setVisible(menu.shown(which));
        buttons[b]->setText(q(menu.button_caption(which)));
    }
    for (int f = 0; f < ServiceMenu::kFrameCount; ++f)
        frames[f]->setTitle(q(menu.frame_caption(static_cast<ServiceMenu::Frame>(f))));
    SSCommand8->setText(q(menu.help_caption()));
    SSCommand1->setText(q(menu.exit_caption()));
    setWindowTitle(q(menu.caption()));
}

void Fsystem::click(ServiceMenu::Button b) {
    QPushButton* pressed = buttons[b];
    // Disabled until open() returns, since a dialog opened there runs its own event loop and the
    // same button could otherwise be triggered again meanwhile.
    pressed->setEnabled(false);
    QtFormPlace place(this);
    menu.open(b, place);
    pressed->setEnabled(true);
}

void Fsystem::done(int result) {
    // Reached by Exit, Escape and a close request alike. Clearing loaded_ ends the help once per
    // showing and makes the next showing load again.
    if (loaded_) {
        loaded_ = false;
        m.ContextIDs.quit_help();
    }
    QDialog::done(result);
}
