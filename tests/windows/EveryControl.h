#pragma once
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <vector>

// What an operator reaches while a window's function runs: every control of every visible
// window that is not blocked by another's modal prompt, as the operator would find it.
namespace every_control {

inline bool is_control(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// A window that the application-modal window on top keeps from the operator: every window but
// that one and those opened over it.
inline bool blocked(const QWidget* window) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == modal) return false;
    return true;
}

// The controls that take a click now, but those named live; also names what a window takes
// clicks on beside its controls (a picture, a label that acts).
inline std::vector<QWidget*> enabled(const std::vector<QWidget*>& live = {},
                                     const std::function<bool(const QWidget*)>& also = {}) {
    std::vector<QWidget*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || blocked(top)) continue;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            // A spin box's own line edit is the spin box's.
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()))
                continue;
            if (!(is_control(w) || (also && also(w))) || !w->isVisible() || !w->isEnabled()) continue;
            if (std::find(live.begin(), live.end(), w) != live.end()) continue;
            found.push_back(w);
        }
    }
    return found;
}

// Their names, for a message.
inline QString names(const std::vector<QWidget*>& controls) {
    QStringList out;
    for (const QWidget* w : controls) out << w->window()->objectName() + "." + w->objectName();
    return out.join(' ');
}

// One click on each as the operator gives it: a button pressed, a box clicked and typed into,
// each tab of a tab bar, a list, slider or spin box stepped on. A control that an earlier
// click disabled, hid or deleted is passed over.
inline void click_each(const std::vector<QWidget*>& controls) {
    std::vector<QPointer<QWidget>> kept(controls.begin(), controls.end());
    for (const QPointer<QWidget>& c : kept) {
        QWidget* w = c.data();
        if (!w || !w->isVisible() || !w->isEnabled() || blocked(w->window())) continue;
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count() && c; ++i)
                if (tabs->isTabVisible(i) && tabs->isTabEnabled(i))
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        } else if (auto* box = qobject_cast<QLineEdit*>(w)) {
            QTest::mouseClick(box, Qt::LeftButton);
            if (c && box->isEnabled() && !box->isReadOnly()) QTest::keyClicks(box, "7");
            if (c && box->isEnabled() && !box->isReadOnly()) QTest::keyClick(box, Qt::Key_Return);
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                   qobject_cast<QAbstractSpinBox*>(w)) {
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Down);
            if (c && w->isEnabled()) QTest::keyClick(w, Qt::Key_Up);
        } else {
            QTest::mouseClick(w, Qt::LeftButton);
        }
    }
}

// What an operator tries while a window's function runs: one click on each control that takes
// it (but those named live), then a close of the window and Escape. Answers the names of the
// controls there were to click.
inline QString click_each_and_try_to_close(QWidget* window, const std::vector<QWidget*>& live = {}) {
    const std::vector<QWidget*> controls = enabled(live);
    const QString reached = names(controls);
    click_each(controls);
    window->close();
    QTest::keyClick(window, Qt::Key_Escape);
    return reached;
}

}  // namespace every_control
