#pragma once
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

// While a window's function runs a loop that processes window messages, the operator reaches
// only what acts on that function (its Stop, the window's Exit): every other control of the
// window is disabled, so that it shows, and the window neither closes nor takes Escape until
// the function ends. Nothing a click reaches can then free what the loop holds, change where
// it saves, or start a second function inside it.
class FunctionHold : public QObject {
public:
    // Holds window, every control below it but live and the frames that hold live ones.
    FunctionHold(QWidget* window, std::vector<QWidget*> live);
    FunctionHold(const FunctionHold&) = delete;
    FunctionHold& operator=(const FunctionHold&) = delete;
    // Gives back what it disabled. A window whose controls follow a logic shows them afresh
    // after, as the logic may have changed them meanwhile.
    ~FunctionHold() override;

    // Disables again what a refresh of the window enabled while the function runs.
    void reapply();

    // True while a function of window holds it.
    static bool holds(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hold_below(QWidget* parent);
    bool is_live(const QWidget* w) const;
    bool holds_live(const QWidget* w) const;

    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> live_;
    std::vector<QPointer<QWidget>> held_;
    bool outer_ = true;  // not inside another hold of the same window
};
