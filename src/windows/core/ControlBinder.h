#pragma once
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ControlState.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace controls {

// The widgets of a window that shows the controls a headless logic holds: each is made here,
// named, at its place, hands the operator's changes to the logic, and re-reads its control on
// refresh(), which the window calls after each change the logic makes.
class Binder {
public:
    struct Look {
        // A button whose control has no caption keeps the caption it was made with.
        bool keep_caption_when_empty = false;
        // A field's background tells whether it is the selected one of its row.
        bool shade_fields = false;
    };

    Binder() = default;
    explicit Binder(Look look) : look_(look) {}

    QPushButton* button(QWidget* parent, const QString& name, QRect place, const Control& c,
                        std::function<void()> click);
    // A switch shown as a checkable "ON" / "OFF" button; click gets the state the operator set.
    QPushButton* ribbon(QWidget* parent, const QString& name, QRect place, const Switch& s,
                        std::function<void(bool)> click);
    // The operator's typing goes straight into the field's text.
    QLineEdit* field(QWidget* parent, const QString& name, QRect place, Field& f);
    QLabel* label(QWidget* parent, const QString& name, QRect place, const Control& c);
    QGroupBox* frame(QWidget* parent, const QString& name, QRect place, const Control& c);
    // A widget the window made itself; show copies what the control holds beyond being
    // visible and enabled.
    void bind(QWidget* widget, const Control& c, std::function<void()> show = {});
    // A widget whose whole showing, visibility included, is show's.
    void bind(QWidget* widget, std::function<void()> show);

    // The controls a logic sets by name: each rule is shown on the widget of its name below
    // root, as far as it goes.
    void named(QWidget* root, const std::map<std::string, Rule>& rules);

    // Copies every control into its widget, in the order they were made.
    void refresh() const;

private:
    struct Bound {
        QWidget* widget;
        const Control* control;  // none: show does it all
        std::function<void()> show;
    };
    Look look_;
    std::vector<Bound> bound_;
};

}  // namespace controls
