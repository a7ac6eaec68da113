#pragma once
#include <QPointer>

#include <cstdint>

#include "windows/core/HelpViewer.h"
#include "platform/HelpEngine.h"

class QWidget;

// Help engine of the application: shows pages in a help window above the owner window.
class QtHelpEngine final : public HelpEngine {
public:
    ~QtHelpEngine() override;

    // The handle a window registers itself with as help owner.
    static int32_t handle_of(QWidget* window);
    // The window that registered with this handle; nullptr when it is gone.
    static QWidget* window_of(int32_t handle);

    // The help window while it is open.
    HelpViewer* viewer() const { return viewer_; }

protected:
    void show(const HelpPage& page) override;
    void quit() override;

private:
    QPointer<HelpViewer> viewer_;
};
