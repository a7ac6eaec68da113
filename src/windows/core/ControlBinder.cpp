/*
 * Builds window widgets over control records kept elsewhere and keeps the two in step. Each maker
 * creates a widget, connects the operator's action if it has one, and stores through bind a
 * closure that copies the record into the widget; refresh replays these in the order of binding.
 * The operator's changes go out at once, but the logic's changes show only when the window calls
 * refresh. Records are held by pointer or reference, so they must stay alive and in place as long
 * as the Binder and its widgets are used.
 */
#include "windows/core/ControlBinder.h"

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "windows/core/ControlHelpers.h"

namespace controls {

namespace {

// The system colours of a shaded field: window background when selected, else menu bar.
const QColor kSelected(Qt::white);
const QColor kNotSelected(0xf0, 0xf0, 0xf0);

// One rule on its widget.
void show_rule(QWidget* w, const Rule& r) {
    // Each part of a rule is optional: an absent one leaves that side of the widget as it was,
    // while false or an empty text is applied.
    if (r.visible) w->setVisible(*r.visible);
    if (r.enabled) w->setEnabled(*r.enabled);
    if (r.text) {
        const QString text = q(*r.text);
        if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setText(text);
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The program's own settings of a field are no operator's change.
            if (e->text() != text) {
                const QSignalBlocker quiet(e);
                e->setText(text);
            }
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
            // setPlainText resets the cursor and the undo history, so an unchanged text is left
            // alone.
            if (p->toPlainText() != text) p->setPlainText(text);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            g->setTitle(text);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setText(text);
        }
    }
    if (r.down) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->isCheckable()) {
                // Blocked so that a handler on toggled does not take the program's change for the
                // operator's.
                const QSignalBlocker quiet(b);
                b->setChecked(*r.down);
            }
        } else if (auto* f = qobject_cast<QFrame*>(w)) {
            f->setFrameShadow(*r.down ? QFrame::Sunken : QFrame::Raised);
        }
    }
}

}  // namespace

QPushButton* Binder::button(QWidget* parent, const QString& name, QRect place, const Control& c,
                            std::function<void()> click) {
    QPushButton* b = controls::button(parent, name, place);
    QObject::connect(b, &QPushButton::clicked, b, [click = std::move(click)] { click(); });
    const bool keep = look_.keep_caption_when_empty;
    bind(b, c, [b, &c, keep] {
        if (!keep || !c.caption.empty()) b->setText(q(c.caption));
    });
    return b;
}

QPushButton* Binder::ribbon(QWidget* parent, const QString& name, QRect place, const Switch& s,
                            std::function<void(bool)> click) {
    QPushButton* b = switch_button(parent, name, place);
    // clicked comes from the operator only; the logic runs the handlers of its own changes.
    QObject::connect(b, &QPushButton::clicked, b, [click = std::move(click)](bool checked) { click(checked); });
    bind(b, s, [b, &s] {
        b->setChecked(s.pressed);
        b->setText(s.pressed ? "ON" : "OFF");
    });
    return b;
}

QLineEdit* Binder::field(QWidget* parent, const QString& name, QRect place, Field& f) {
    QLineEdit* e = text_box(parent, name, place);
    QObject::connect(e, &QLineEdit::textEdited, e, [&f](const QString& t) { f.text = t.toStdString(); });
    const bool shade = look_.shade_fields;
    bind(e, f, [e, &f, shade] {
        // Right after typing the two texts agree; skipping setText then keeps the cursor where the
        // operator left it instead of moving it to the end.
        if (e->text().toStdString() != f.text) e->setText(q(f.text));
        e->setReadOnly(f.read_only);
        if (!shade) return;
        QPalette p = e->palette();
        p.setColor(QPalette::Base, f.highlighted ? kSelected : kNotSelected);
        e->setPalette(p);
    });
    return e;
}

QLabel* Binder::label(QWidget* parent, const QString& name, QRect place, const Control& c) {
    QLabel* l = controls::label(parent, name, place);
    bind(l, c, [l, &c] { l->setText(q(c.caption)); });
    return l;
}

QGroupBox* Binder::frame(QWidget* parent, const QString& name, QRect place, const Control& c) {
    QGroupBox* g = group_box(parent, name, place);
    bind(g, c, [g, &c] { g->setTitle(q(c.caption)); });
    return g;
}

void Binder::bind(QWidget* widget, const Control& c, std::function<void()> show) {
    bound_.push_back({widget, &c, std::move(show)});
}

void Binder::bind(QWidget* widget, std::function<void()> show) { bound_.push_back({widget, nullptr, std::move(show)}); }

void Binder::named(QWidget* root, const std::map<std::string, Rule>& rules) {
    // Widgets are looked up by name at each refresh, so one made after this call is found too; a
    // name with no widget below root is passed over.
    bind(root, [root, &rules] {
        for (const auto& [name, rule] : rules)
            if (QWidget* w = root->findChild<QWidget*>(q(name))) show_rule(w, rule);
    });
}

void Binder::refresh() const {
    for (const Bound& b : bound_) {
        // show runs before the record's visible and enabled are applied, so these have the last
        // word; a binding without a control leaves both to show.
        if (b.show) b.show();
        if (!b.control) continue;
        b.widget->setVisible(b.control->visible);
        b.widget->setEnabled(b.control->enabled);
    }
}

}  // namespace controls
