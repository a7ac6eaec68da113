#pragma once
#include <cstdint>
#include <vector>

#include "areas/DeckText.h"
#include "core/Types.h"

class Canvas;
class ImageReader;
class ImageWriter;
struct MachineAreas;

// One tube magazine: a row of lanes side by side, each with a status and a chip count. Its
// role (`tube_function`) and the chips-per-lane maximum live in package records that the
// magazine points at. A lane outside 1..lanes is refused by every member that takes one from a
// caller.
class CTubes {
public:
    explicit CTubes(MachineAreas& m);

    int16_t GetTType() const { return type_; }
    int16_t get_tube_counter(int lane) const;
    void read_image(ImageReader& file);
    void save_image(ImageWriter& file) const;
    int16_t get_a_no_programmed_device(Canvas& picture);
    int16_t get_a_empty_device_for_pass(Canvas& picture);
    int16_t get_a_empty_device_for_fail(Canvas& picture, int16_t fail_code);
    // True while a fail lane has room but the one-second spacing after the last lane change
    // holds the fail search back: a later search will find it; the tube is not full.
    vbool fail_lane_spacing_wait() const;
    int16_t Getstatus(int lane) const;
    int16_t GetTubeFunction() const;
    void compute_coordinates(int lane);
    void get_coordinates(int lane, double& x, double& y) const;
    void vibrator_on();
    void vibrator_off();
    void show_tube(Canvas& picture);
    // What show_tube covers: every lane's strip, from its pick point down to the deck's lower
    // edge, in machine inches.
    DeckRect outline() const;
    void SetChip1_X(double inches) { lane1_x_ = inches; }
    void SetChip1_Y(double inches) { lane1_y_ = inches; }
    void SetTubeType(int16_t type);
    void set_all_devices_same_status(int16_t status);
    void set_input_tube_status(int16_t status);
    void set_pass_tube_status(int16_t status);
    void set_fail_tube_status(int16_t status);
    // False when refused: 3 and above, or more fail lanes than the magazine has.
    bool SetTubeFunction(int16_t function);
    void TubeFunctionPointer(int16_t record) { function_record_ = record; }
    void SetWhichTube(int16_t tube) { tube_ = tube; }
    void SetTubeCounts(int32_t maximum);
    void SetTubeCountsPtr(int16_t record) { count_record_ = record; }
    int32_t GetTubeCounterMax() const;
    void show_device(Canvas& picture, int lane);
    void SetHalfChipWidth(double inches) { half_width_ = inches; }
    void SetHalfChipHieght(double inches) { half_height_ = inches; }
    void show_devices(Canvas& picture);
    void tube_counts_inc(int lane);
    void ShowDevice(Canvas& picture, int lane, int16_t status);
    vbool Enabled() const { return enabled_; }
    void Enabled(vbool on) { enabled_ = on; }
    void SetXRows(int16_t lanes) { lanes_ = lanes; }

    int16_t lanes() const { return lanes_; }
    int16_t vibrator_output() const { return vibrator_output_; }
    double current_x() const { return current_x_; }
    double current_y() const { return current_y_; }

private:
    bool usable(int lane) const;
    bool refused(int lane, const char* member) const;
    bool feeder_disabled() const;
    void reset_lanes(int first, int last, int16_t status);
    int16_t first_lane_with_room(int first, int last) const;
    bool fail_lane_spacing_held() const;
    static constexpr int32_t kFailLaneSpacingMs = 1000;

    MachineAreas& m;
    int16_t tube_ = 0;
    int16_t lanes_ = 0;
    int16_t type_ = 1;
    int16_t function_record_ = 0;
    int16_t count_record_ = 0;
    vbool enabled_ = VB_FALSE;
    int16_t vibrator_output_ = 0;
    double lane1_x_ = 0, lane1_y_ = 0;
    double half_width_ = 0, half_height_ = 0;
    double current_x_ = 0, current_y_ = 0;
    std::vector<int16_t> status_;
    std::vector<int16_t> count_;
    bool lane_changed_ = false;
    int32_t last_lane_change_ = 0;  // tick of the last ShowDevice
};
