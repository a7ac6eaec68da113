#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "core/Types.h"
#include "platform/Pump.h"
#include "motion_io/IoPointMap.h"

struct MachineMotionIo;

// The I/O panel without its window: the sensor grid and its live refresh, the switches on its
// tabs and the settings they write. Every switch acts on the board at once; only the package
// file waits for the exit (and for edits of the labels-in-loop field). While the test pulse or
// a shuttle move waits (busy), every switch, setting and the exit are refused.
class IoPanel {
public:
    explicit IoPanel(MachineMotionIo& m);
    IoPanel(const IoPanel&) = delete;
    IoPanel& operator=(const IoPanel&) = delete;

    // What the marker-station grid rows and switches serve: the label station wins over the
    // shuttle.
    enum class Station { none, label_station, shuttle };

    // Asks the configuration, sets the grid's captions and starts the refresh.
    void load();
    // Stops the refresh and closes help.
    void unload();
    // Writes the package file under the job's package name, whether or not anything changed,
    // then unloads.
    void exit();

    Station station() const;
    // The test pulse or a shuttle move runs.
    bool busy() const { return busy_; }
    bool variant_a() const;
    // The tray loader and unloader frames.
    bool loader_frames_shown() const { return !variant_a(); }

    // Sensor grid: 17 rows, the last one never used.
    static constexpr int kGridRows = 17;
    static constexpr int kRows = 16;
    static constexpr int32_t kRefreshMs = 300;
    std::array<std::string, kRows> captions;
    std::array<std::string, kRows> states;
    // Rewrites every state cell from the sensors; nothing is kept between refreshes.
    void update_sensers();
    // Fires update_sensers from load to unload.
    MachineTimer Timer1;
    // Called after every refresh of the timer, for the window to show the states.
    Hook<void()> refreshed{"IoPanel.refreshed", [] {}};
    std::vector<std::string> window_hooks_not_installed() const { return hooks_not_installed(refreshed); }

    // Captions of the marker tab and its test button.
    std::string marker_tab_caption() const;
    std::string test_button_caption() const;
    static constexpr const char* kLayoutTabCaption = "Label";
    static constexpr const char* kLayoutButtonCaption = "apply label";

    // Output switches: down is on.
    bool output_on(int16_t point);
    void switch_output(int16_t point, bool down);
    // Tube feeders 1..4 whose setting does not disable them.
    bool feeder_fitted(int feeder) const;

    // Tower lamp and beeper commands, the result unused.
    void lamp(int16_t command);
    void gantry_light(bool down);
    void vision_light(bool down);

    // The six switches of the marker-station rows (cup 2 above, cup 1 below).
    enum class CupSwitch { cup2_mark, cup2_vacuum, cup2_blow_off, cup1_mark, cup1_vacuum, cup1_blow_off };
    bool cup_switch_shown(CupSwitch s) const;
    // The opening position: down when the switch's output reads on, for the switches whose
    // state is read at load; up for every other one.
    bool cup_switch_opens_down(CupSwitch s);
    void cup_switch(CupSwitch s, bool down);

    // Label applicator or laser test pulse; waits while processing pending messages.
    void test_pulse();
    static constexpr int16_t kLabelPulseOutput = io::kApplyLabel;
    static constexpr int32_t kLabelPulseMs = 250;
    static constexpr int16_t kLaserPulseOutput = io::kLaserMark;
    static constexpr int32_t kLaserPulseMs = 20;

    // Pick-up delay slider, tenths of a second.
    static constexpr int kPickupSliderMax = 40;
    bool pickup_slider_shown() const;
    int pickup_slider_position() const;
    void pickup_delay_moved(int position);

    // Label time slider, tenths of a second, and the labels-in-loop field.
    static constexpr int kLabelSliderMax = 25;
    bool label_settings_shown() const;
    int label_slider_position() const;
    void label_time_moved(int position);
    // A mouse event over the slider: writes LabelTimer into the settings file.
    void label_time_mouse(int position);
    std::string labels_in_loop_text() const;
    // Every change of the field's text; the package file is written only while the panel is
    // the active window.
    void labels_in_loop_edited(const std::string& text, bool panel_active);

    // The slider's tooltip: seconds in their shortest form, "1.5sec.".
    static std::string slider_tooltip(int position);

    // Ignore-safety-contacts box.
    bool safety_contacts_ignored() const;
    bool safety_box_enabled() const;
    void safety_box_clicked(bool ticked);

private:
    std::string on_off(bool on);

    MachineMotionIo& m;
    // The run sequencer's answers that shape the panel, asked once as it loads: nothing
    // changes them while the modal panel is open.
    struct Config {
        vbool is_label_system = VB_FALSE;
        vbool is_laser_marker = VB_FALSE;
        vbool has_shuttle = VB_FALSE;
    } config_;
    bool busy_ = false;
};
