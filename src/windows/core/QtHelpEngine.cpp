#include "windows/core/QtHelpEngine.h"

#include <QApplication>
#include <QWidget>

QtHelpEngine::~QtHelpEngine() { delete viewer_.data(); }

int32_t QtHelpEngine::handle_of(QWidget* window) {
    return window ? static_cast<int32_t>(window->window()->winId()) : 0;
}

QWidget* QtHelpEngine::window_of(int32_t handle) {
    if (handle == 0) return nullptr;
    // Only windows that already have a handle can have registered with it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() && static_cast<int32_t>(w->internalWinId()) == handle) return w;
    return nullptr;
}

void QtHelpEngine::show(const HelpPage& page) {
    // The help window belongs to its owner, so it stays above it and a modal owner does not
    // block it; a new owner gets a new window.
    QWidget* owner = window_of(page.owner);
    if (viewer_ && viewer_->parentWidget() != owner) delete viewer_.data();
    if (!viewer_) viewer_ = new HelpViewer(words(), owner);
    viewer_->show_page(page);
    viewer_->show();
    viewer_->raise();
    viewer_->activateWindow();
}

void QtHelpEngine::quit() {
    if (viewer_) viewer_->close();
}
