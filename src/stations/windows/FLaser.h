#pragma once
#include <QDialog>

#include <array>
#include <functional>
#include <vector>

#include "stations/ShuttleService.h"

class Machine;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

// The marker service window: a thin view of ShuttleService. Every control carries its name;
// the window copies the logic's controls after each change and hands the events over.
class FLaser : public QDialog {
    Q_OBJECT
public:
    explicit FLaser(Machine& m, QWidget* parent = nullptr);
    ~FLaser() override;

    static void show_modal(Machine& m, QWidget* parent = nullptr);
    // Lets the service menu open the window through the machine.
    static void install(Machine& m);

    ShuttleService& logic() { return service_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Bound {
        QWidget* widget;
        const ShuttleService::Control* control;
        std::function<void()> extra;
    };
    QPushButton* button(QWidget* parent, const QString& name, QRect place, const ShuttleService::Control& c,
                        std::function<void()> click);
    QPushButton* ribbon(QWidget* parent, const QString& name, QRect place, ShuttleService::Switch& s,
                        std::function<void(bool)> click);
    QLineEdit* field(QWidget* parent, const QString& name, QRect place, ShuttleService::Field& f);
    QLabel* label(QWidget* parent, const QString& name, QRect place, const ShuttleService::Control& c);
    QWidget* frame(QWidget* parent, const QString& name, QRect place, const ShuttleService::Control& c);
    void sync();
    void load();
    void unload();

    Machine& m;
    ShuttleService service_;
    std::vector<Bound> bound_;
    QTabWidget* SSTab1 = nullptr;
    std::array<QWidget*, 3> pages_{};
    QTableWidget* Grid1 = nullptr;
    QTimer* Timer1 = nullptr;
    bool loaded_ = false;
};
