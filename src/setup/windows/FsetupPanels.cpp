/*
 * Gives the panel controls' two functions empty bodies, so calling them changes nothing.
 */
#include "setup/windows/Fsetup.h"

void Fsetup::create_panel_controls() {}
void Fsetup::show_panel_controls() {}
