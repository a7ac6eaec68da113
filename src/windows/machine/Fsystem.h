#pragma once
#include <QDialog>

#include <array>

#include "machine/ServiceMenu.h"

class Machine;
class QGroupBox;
class QPushButton;

// The service menu "SYSTEM": opens each service window modally from its button. Shown modally
// by the set-up window; only Exit closes it.
class Fsystem : public QDialog {
    Q_OBJECT
public:
    explicit Fsystem(Machine& m, QWidget* parent = nullptr);

    // No control box: Escape does nothing either.
    void reject() override {}
    void done(int result) override;

    ServiceMenu menu;

    // The service buttons in the order of ServiceMenu::Button, their frames in the order of
    // ServiceMenu::Frame.
    std::array<QPushButton*, ServiceMenu::kButtonCount> buttons{};
    std::array<QGroupBox*, ServiceMenu::kFrameCount> frames{};
    QPushButton* SSCommand8;  // Help
    QPushButton* SSCommand1;  // element 0 of its array: Exit

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void click(ServiceMenu::Button b);

    Machine& m;
    bool loaded_ = false;
};
