#pragma once
#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "stations/VisionService.h"

class Machine;
class QLabel;
class QLineEdit;
class QPushButton;

// Service window of the vision station over VisionService: teaches and saves the chip
// pattern, finds a chip, runs one inspection, sets the score's acceptance limit and switches
// the vision light. While a teach, find or inspection runs, every control waits, Exit too.
class FVision : public QDialog {
    Q_OBJECT
public:
    explicit FVision(Machine& m, QWidget* parent = nullptr);
    ~FVision() override;

    static constexpr int32_t kHelpTopic = VisionService::kHelpTopic;
    static constexpr const char* kCaption = VisionService::kCaption;
    static constexpr const char* kDisplay = VisionService::kDisplay;
    static constexpr const char* kSnapshotFile = VisionService::kSnapshotFile;

    // The window has no control box: only Exit closes it.
    void reject() override {}

    VisionService& logic() { return service; }

    // Operations that no control calls.
    void refresh_display();
    void snapshot();
    void start_vision();
    void load_project();
    void exit_vision();

    std::array<QLabel*, 6> Label2{};
    QLabel* Label3;
    QLabel* Label1;
    std::array<QLineEdit*, 3> Text7{};
    QLineEdit* Text8;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QLineEdit* Text5;
    std::array<QLineEdit*, 4> Text6{};
    QPushButton* SSRibbon1;
    QPushButton* SSCommand5;
    QPushButton* SSCommand6;
    QPushButton* SSCommand9;
    QPushButton* SSCommand3;
    QPushButton* SSCommand1;
    std::array<QPushButton*, 6> SSCommand2{};
    QLabel* Image1;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void unload();
    void exit_click();
    void teach_click();
    void find_click();
    void inspection_click();
    void light_click(bool pressed);
    // Runs a teach, find or inspection with the window held.
    void run_function(const std::function<void()>& function);
    void limit_changed(const QString& text);
    // The service's reference, pose and inspection texts into Text7, Text1 to Text5 and Text6.
    void show_texts();
    std::string text(int16_t number);

    Machine& m;
    bool loaded_ = false;
    bool exiting_ = false;
    VisionService service;
};
