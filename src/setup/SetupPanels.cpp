#include "core/Machine.h"
#include "core/NotBuiltYet.h"
#include "setup/SetupWindow.h"

void SetupWindow::show_programmer_status() { NOT_BUILT_YET(); }
void SetupWindow::show_tray_functions() { NOT_BUILT_YET(); }
void SetupWindow::Timer1_Timer() { NOT_BUILT_YET(); }
