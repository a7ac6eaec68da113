/*
 * Adds the loader's four output switches and two cycle buttons to the common tray stack window,
 * which does the loading, positions, saving and closing. Both cycles are run by the service
 * through run_function, so a press while one is running does nothing.
 */
#include "windows/areas/FTrayloader.h"

#include <QPushButton>

#include "areas/CTrayLoader.h"
#include "machine/Machine.h"

namespace {
// res_text: 86 449 453 454 455 456 459 460
const TrayStackWindow::Unit kLoader{"FTrayloader", 449, 4, FTrayloader::kHelpTopic, {96, 97, 98}, 86, 0, false};
}  // namespace

FTrayloader::FTrayloader(Machine& m, QWidget* parent) : TrayStackWindow(m, kLoader, parent) {
    SSRibbon6 = output_switch("SSRibbon6", 3, 454, CTrayLoader::kStackSingulate, QRect(250, 100, 60, 26));
    SSRibbon7 = output_switch("SSRibbon7", 2, 453, CTrayLoader::kTransfer, QRect(250, 130, 60, 26));
    SSRibbon1 = output_switch("SSRibbon1", 4, 455, CTrayLoader::kTrayStop, QRect(250, 160, 60, 26));
    SSRibbon2 = output_switch("SSRibbon2", 5, 456, CTrayLoader::kClamp, QRect(250, 190, 60, 26));
    // This button runs the unloader's stacking and SSCommand6 the loader's exchange.
    SSCommand4 = command("SSCommand4", 459, QRect(8, 300, 88, 40));
    SSCommand6 = command("SSCommand6", 460, QRect(100, 300, 88, 40));
    connect(SSCommand4, &QPushButton::clicked, this,
            [this] { run_function([this] { service.run_unloader_stacking(); }); });
    connect(SSCommand6, &QPushButton::clicked, this,
            [this] { run_function([this] { service.run_loader_exchange(); }); });
}
