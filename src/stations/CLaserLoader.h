#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/Types.h"
#include "core/Variant.h"
#include "stations/MarkerDriver.h"

class Cservor;
struct MachineDevices;

// The transfer shuttle: a two-cup carriage on its own stepper axis that carries a chip from the
// marker place of the deck under the marker head, past the label sensor and on to the tape
// output unit's hand-over point. It holds the one marker driver of the configured marker
// system; the shuttle's callers reach the driver's other members through LaserSystem.
// Positions are shuttle-axis positions in inches.
class CLaserLoader {
public:
    explicit CLaserLoader(MachineDevices& m);
    ~CLaserLoader();
    CLaserLoader(const CLaserLoader&) = delete;
    CLaserLoader& operator=(const CLaserLoader&) = delete;

    // The shuttle's axis, card axis 6.
    std::unique_ptr<Cservor> LaserLoader_Motor;
    // The active marker driver, or nothing.
    MarkerDriverSlot LaserSystem;

    // Drops the driver and creates the one of the marker system code: 1 M&R labeller,
    // 2 Brady labeller, 4 LaserMark, 5 Synrad, 6 and 7 Rofin-Sinar, 8 Pro Automation labeller;
    // any other code leaves LaserSystem empty.
    void SetMarkerType(int32_t code);

    // Forwarded to the driver; a driver without the member fails the call (MarkerDriverError).
    int16_t load_job(const std::string& job_name);
    int16_t mark_chip_done();
    // Marks only when the laser's fume filter lets it (the laser-filter check); 0 while held.
    int16_t mark_chip();
    int16_t LaserPerform_home();
    int16_t MoveRelative(double distance);
    int16_t moveto(double position);
    int16_t move(double position);

    // Emergency stop for an opened door, logged; true.
    vbool stopShuttle();
    // Recovery once the door is closed, logged.
    void resumeAfterStop();

    int16_t HomeSensor();

    // The axis stands at a get-chip position, within its dead band. Each reads the axis
    // position into LaserCurrentPosition.
    vbool IsAtAnyGetChipPosition();
    vbool IsAtCup1GetChipPosition();
    vbool IsAtCup2GetChipPosition();
    // The axis stands at the position, within its dead band; reads LaserCurrentPosition.
    bool stands_at(double position);

    // Reading takes the axis position; setting stores a value the next reading replaces.
    double LaserCurrentPosition();
    void LaserCurrentPosition(double p) { current_ = p; }

    double ParkPosition() const { return park_; }
    void ParkPosition(double p) { park_ = p; }
    double Cup1_MarkPosition() const { return cup1_mark_; }
    void Cup1_MarkPosition(double p) { cup1_mark_ = p; }
    double Cup2_MarkPosition() const { return cup2_mark_; }
    void Cup2_MarkPosition(double p) { cup2_mark_ = p; }
    double Cup1_LabelSensPosition() const { return cup1_label_sens_; }
    void Cup1_LabelSensPosition(double p) { cup1_label_sens_ = p; }
    double Cup2_LabelSensPosition() const { return cup2_label_sens_; }
    void Cup2_LabelSensPosition(double p) { cup2_label_sens_ = p; }
    double Cup1_GetchipPosition() const { return cup1_get_chip_; }
    void Cup1_GetchipPosition(double p) { cup1_get_chip_ = p; }
    double Cup2_GetchipPosition() const { return cup2_get_chip_; }
    void Cup2_GetchipPosition(double p) { cup2_get_chip_ = p; }
    double Cup1_SendChipPosition() const { return cup1_send_chip_; }
    void Cup1_SendChipPosition(double p) { cup1_send_chip_ = p; }
    double Cup2_SendChipPosition() const { return cup2_send_chip_; }
    void Cup2_SendChipPosition(double p) { cup2_send_chip_ = p; }
    double CupDistance() const { return cup_distance_; }
    void CupDistance(double d) { cup_distance_ = d; }

    // The marker's status text for the run window: nothing sets it, it reads empty.
    std::string return_string() const { return {}; }
    void return_string(const Variant&) {}

    // The laser-filter check's memory: chips_done at its last prompt (0: none) and the answer
    // of that prompt (1: marking allowed), used up by each marking.
    int32_t filter_prompt_count() const { return filter_prompt_count_; }
    int16_t filter_allowance() const { return filter_allowance_; }
    // The last mark_chip was held by the laser-filter check: the driver was not asked.
    bool filter_held() const { return filter_held_; }

    // The label sensor lies this far beyond the mark position of each cup, inches.
    static constexpr double kLabelSensorOffset = 2.75;

private:
    // Marking may go ahead (the laser-filter check).
    bool filter_allows_marking();

    MachineDevices& m;
    double park_ = 0;
    double cup1_mark_ = 0, cup2_mark_ = 0;
    double cup1_label_sens_ = 0, cup2_label_sens_ = 0;
    double cup1_get_chip_ = 0, cup2_get_chip_ = 0;
    double cup1_send_chip_ = 0, cup2_send_chip_ = 0;
    double cup_distance_ = 0;
    double current_ = -1.0;
    int32_t filter_prompt_count_ = 0;
    int16_t filter_allowance_ = 0;
    bool filter_held_ = false;
};
