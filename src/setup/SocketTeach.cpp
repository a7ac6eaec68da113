/*
 * Teaches the configured programmer sockets one after another through the teach window's hand. At
 * each site the chip on the cup goes into the socket, the heights and, with a COGNEX camera, the
 * X/Y are taught, and the chip is picked up again for the next site. The window's confirmations
 * answer themselves only between the release and the pick-up.
 */
#include "setup/SocketTeach.h"

#include "areas/ProgrammerSite.h"
#include "machine/Machine.h"
#include "motion_io/IoPointMap.h"
#include "setup/HeightTeach.h"
#include "setup/TeachHand.h"
#include "setup/TeachLabels.h"
#include "setup/TeachSteps.h"

void SocketTeach::teach_site(int16_t label, bool held) {
    hand.select(label);
    if (m.Mglobals.sensor_cup_vacuum() == 0 && hand.arrived()) {
        teach::io(m, io::kSocketOpener, true);
        teach::wait(m, 500);
        heights.approach_drop_height();
        teach::io(m, io::kCupVacuum, false);
        teach::io(m, io::kCupBlowOff, true);
        teach::wait(m, 200);
        teach::io(m, io::kCupBlowOff, false);
        hand.press(TeachSwitch::drop_off, false);
        teach::io(m, io::kSocketOpener, false);
    }
    // Only the window's own confirmations (save, vision error) answer themselves, and only here.
    hand.answer_own_prompts(true);
    hand.teach_height();
    running = true;
    if (m.settings.VisionSystem == "COGNEX") {
        hand.teach_xy();
        running = true;
        hand.teach_xy();
        hand.select(label);
    }
    hand.answer_own_prompts(false);
    m.core.auto_confirm = VB_FALSE;
    // arrived() tells of the last move, which with the camera is the select above.
    if (held && hand.arrived()) {
        teach::io(m, io::kSocketOpener, true);
        hand.press(TeachSwitch::pick_up, true);
        teach::io(m, io::kCupVacuum, true);
        teach::wait(m, 200);
        hand.press(TeachSwitch::pick_up, false);
        teach::io(m, io::kSocketOpener, false);
        teach::wait(m, 500);
    }
    running = true;
}

void SocketTeach::teach_all(const bool& stop) {
    // Zero means that the cup holds a chip.
    const bool held = m.Mglobals.sensor_cup_vacuum() == 0;
    for (int site = 1; site <= 12; ++site) {
        const int area = 16 + site;
        const auto& obj = m.sites[static_cast<size_t>(area)];
        // With last_area 20, areas 17 to 20 pass, which are sites 1 to 4. stop is a reference, so
        // setting it during one site skips the sites after it.
        if (m.settings.last_area >= area && !stop && !m.core.program_ending() && obj && obj->Getstatus(1) != 9)
            teach_site(teach::kSiteLabels[static_cast<size_t>(site)], held);
    }
    hand.answer_own_prompts(false);
    m.core.auto_confirm = VB_FALSE;
    running = false;
}
