#pragma once
#include <QTimer>
#include <QWidget>

#include "machine/StartWindow.h"

class Machine;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

// The start window: load a task, choose the serial-number site, start the machine or leave
// the program. Start hands over to the set-up window and closes this window.
class Forvel : public QWidget {
    Q_OBJECT
public:
    explicit Forvel(Machine& m, QWidget* parent = nullptr);
    ~Forvel() override;

    // Makes m.show_start_window show a new start window (none while the program ends); the
    // hook holds it.
    static void install(Machine& m);

    StartWindow logic;

    QLabel* Label3;  // element 1 of its array: the title
    QLabel* Label2;  // element 0 of its array: the version
    QLabel* Image1;
    QPushButton* SSCommand2;
    QLabel* Label6;
    QLabel* Label7;
    QPushButton* SSCommand4;
    QCheckBox* Check1;
    QComboBox* Combo1;
    QPushButton* SSRibbonqx2;
    QLabel* Labelqx2;
    QPushButton* SSCommand1_0;  // Start
    QPushButton* SSCommand1_1;  // Exit
    QPushButton* SSCommand3;    // Help
    QLineEdit* Text2;
    QTimer Timer1000MS;
    QStatusBar* StatusBar1;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a window event of the logic and shows the controls as it left them.
    template <class F>
    void handle(F&& f);
    void show_controls();
    bool ask_password(std::string& typed);

    Machine& m;
    bool loaded_ = false;
    bool unloaded_ = false;
};
