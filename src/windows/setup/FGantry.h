#pragma once
#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>

#include "windows/core/QtCanvas.h"
#include "windows/core/ControlBinder.h"
#include "windows/core/FunctionHold.h"
#include "setup/GantryTeach.h"

class Machine;
class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;
class DeckPicture;

// The teach window: a thin view of GantryTeach. Every control carries its name; the window
// copies the logic's controls into the widgets after each change and hands the operator's
// events to the logic's handlers. While a function of the logic runs, the window is held: only
// the controls that act on the function take clicks.
class FGantry : public QDialog {
    Q_OBJECT
public:
    explicit FGantry(Machine& m, QWidget* parent = nullptr);
    ~FGantry() override;

    // Opens the teach window modally; returns when it is closed.
    static void show_modal(Machine& m, QWidget* parent = nullptr);
    // Lets the service menu (and the set-up window) open the teach window through the machine.
    static void install(Machine& m);

    // The window has no control box: only Exit closes it.
    void reject() override {}

    GantryTeach& logic() { return teach_; }
    const QImage& picture() const { return canvas_.image(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The steps of the construction, in the order the controls are made.
    std::array<QWidget*, 4> create_tabs(const QFont& f);
    void create_cup_tab(QWidget* page);
    void create_go_to_tab(QWidget* page);
    void create_marking_tab(QWidget* page);
    void create_geometry_tab(QWidget* page);
    void create_deck_picture();
    void create_jog_controls();
    void create_lower_controls();
    void install_hooks();

    void sync();
    // The logic's controls into the widgets.
    void show_controls();
    // Holds the window while a function runs, with its live controls, and gives it back after.
    void hold_while_function_runs();
    void load();
    void unload();

    Machine& m;
    QtCanvas canvas_;
    GantryTeach teach_;
    controls::Binder bound_;
    QTabWidget* SSTab1 = nullptr;
    DeckPicture* Picture1 = nullptr;
    std::array<QLineEdit*, 3> Text2{};
    std::array<QComboBox*, 2> Combo3{};
    QTimer* Timer1 = nullptr;
    std::unique_ptr<FunctionHold> hold_;
    GantryTeach::Function held_ = GantryTeach::Function::none;
    // The widget that had the focus when the hold began: it gets it back after.
    QPointer<QWidget> focus_before_hold_;
    bool loaded_ = false;
    bool syncing_ = false;
};
