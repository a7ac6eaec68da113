#pragma once
#include "windows/areas/TrayStackWindow.h"

class CTrayUnLoader;

// Service window of the automatic tray unloader: teaches and tests its lift, switches its
// outputs, edits the tray thickness, the stack limit and the stack count, empties the stack
// and runs the unloader's and the loader's cycles by hand.
class FTrayUnloader : public TrayStackWindow {
    Q_OBJECT
public:
    explicit FTrayUnloader(Machine& m, QWidget* parent = nullptr);

    static constexpr int32_t kHelpTopic = 190;

    QPushButton* SSRibbon2;   // Clamp
    QPushButton* SSRibbon6;   // Stack-Singulate
    QPushButton* SSRibbon1;   // Tray Holder
    QLineEdit* Text2;         // tray thickness
    QLineEdit* Text4;         // trays that fill the stack
    QLineEdit* Text5;         // trays on the stack
    QPushButton* SSCommand4;  // Remove Stack
    QPushButton* SSCommand7;  // Loader
    QPushButton* SSCommand6;  // Unloader

protected:
    void load_more() override;
    std::vector<Saved> more_saved() override;

private:
    QLineEdit* field(const char* name, int label, int16_t caption_text, int y);
    void show_stack_count();
    void run_unloader();
    void remove_stack();
};
