#pragma once
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>

namespace wparts {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// A named push button at its place. Enter belongs to the window's text boxes, so the button
// never becomes the default.
inline QPushButton* button(QWidget* parent, const char* name, QRect place) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setAutoDefault(false);
    return b;
}

}  // namespace wparts
