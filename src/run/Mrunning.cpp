#include "run/Mrunning.h"

#include "core/Canvas.h"
#include "core/Variant.h"
#include "run/MachineRun.h"

namespace mod {

Variant Mrunning::tape_feed_cycle(Canvas& picture) { return station_cycles.tape_feed_cycle(picture); }

void Mrunning::register_hooks() {
    m.station_cycles.labeler_cycle = [this] {
        NullCanvas none;
        labeler_cycle(m.run.run_picture ? *m.run.run_picture : none);
    };
    m.station_cycles.marker_shuttle_cycle = [this] {
        NullCanvas none;
        marker_shuttle_cycle(m.run.run_picture ? *m.run.run_picture : none);
    };
    m.run_hooks.door_interlock = [this] { return door_interlock(); };
    m.run_hooks.chip_delivered = [this](int16_t status, bool into_tube) {
        chip_accounting.count_delivery(status, into_tube);
    };
    m.run_hooks.press_run_stop = [this] { station_cycles.press_run_stop(); };
    m.station_cycles.label_apply_cycle = [this] { return label_apply_cycle(); };
}

void Mrunning::show_all_areas(Canvas& picture) { m.deck.show_all_areas(picture); }

void Mrunning::show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status) {
    m.deck.show_area_device(picture, area, position, status);
}

int16_t Mrunning::get_area_status(int16_t area, int16_t position) const {
    return m.deck.get_area_status(area, position);
}

}  // namespace mod
