#pragma once
#include "windows/areas/TrayStackWindow.h"

class CTrayLoader;

// Service window of the automatic tray loader: teaches and tests its lift, switches its
// outputs and runs the loader's and the unloader's cycles by hand.
class FTrayloader : public TrayStackWindow {
    Q_OBJECT
public:
    explicit FTrayloader(Machine& m, QWidget* parent = nullptr);

    static constexpr int32_t kHelpTopic = 180;

    QPushButton* SSRibbon6;   // Stack-Singulate
    QPushButton* SSRibbon7;   // transfer
    QPushButton* SSRibbon1;   // Tray Stop
    QPushButton* SSRibbon2;   // Clamp
    QPushButton* SSCommand4;  // Unloader
    QPushButton* SSCommand6;  // Loader
};
