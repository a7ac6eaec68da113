#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "areas/DeckText.h"
#include "core/Types.h"

class Canvas;
class ImageReader;
class ImageWriter;
struct MachineDevices;

// A tray or a single place of the deck (precisor, vision station, marker shuttle cups, tape
// pocket, label station): the status and program name of every position, the grid geometry,
// the chip and free-place searches with their cursors, gantry coordinates, its block of the
// machine status image and its drawing.
//
// Positions run 1..TotalDevice along X within a column; column 0 lies lowest in Y. The stores
// also hold a spare position 0 and TotalDevice + 1 that always read EMPTY: the downward search
// looks at position 0. A position outside 1..TotalDevice is refused by every member that takes
// one from a caller.
class CArray {
public:
    explicit CArray(MachineDevices& m);

    int16_t Getstatus(int position);
    std::string GetName() const { return name_; }
    int16_t GetFunction() const { return function_; }
    void SetArrayFunction(int16_t function) { function_ = function; }
    void SetArrayName(const std::string& text);
    void SetHalfDeviceHieght(double inches) { half_height_ = inches; }
    void SetHalfDeviceWidth(double inches) { half_width_ = inches; }
    void SetDevice1_X(double inches) { ref_x_ = inches; }
    void SetDeviceXDistance(double inches) { pitch_x_ = inches; }
    void SetDeviceYDistance(double inches) { pitch_y_ = inches; }
    void SetArrayCols(int16_t columns);
    void SetArrayType(int16_t type) { type_ = type; }
    void SetArrayRows(int16_t rows);
    void SetWhichArray(int16_t area) { area_ = area; }
    void SetDevice1_Y(double inches) { ref_y_ = inches; }
    // False when the position is refused.
    bool Setstatus(int position, int16_t status);
    int16_t NoProgrammedDevices() const { return not_programmed_count_; }
    int16_t EmptyDevices() const { return empty_count_; }
    void ShowDevice(Canvas& picture, int position, int16_t status);
    void show_device(Canvas& picture, int position);
    int16_t get_a_no_programmed_device(vbool flip);
    int16_t get_a_empty_device(vbool flip);
    void set_all_devices_same_status(int16_t status);
    void set_all_Devices_same_program(const std::string& name);
    void show_devices(Canvas& picture);
    void save_image(ImageWriter& file) const;
    void read_image(ImageReader& file);
    void show_Array(Canvas& picture);
    vbool Array_present();
    void compute_coordinates(int position);
    void get_coordinates(int position, double& x, double& y) const;
    std::string Program() const { return program_; }
    void Program(const std::string& text);
    std::string ID() const { return id_; }
    void ID(const std::string& text);
    int16_t TotalDevice() const { return count_; }

    double current_x() const { return current_x_; }
    double current_y() const { return current_y_; }

    static constexpr size_t kNameLength = 12;

private:
    using Name = std::array<char, kNameLength>;

    bool takes_part();
    bool downward(vbool flip) const;
    int16_t find_from_cursor(int16_t status, bool down, bool cup2_only, int16_t& cursor, int16_t& count);
    bool hidden_tray() const;
    bool refused(int position, const char* member) const;
    void renew_stores();
    double shuttle_position() const;
    // The outline of a tray: a pitch beyond its first and its last place.
    void tray_outline(double& left, double& lower, double& right, double& upper) const;
    // What a position's filled box covers.
    DeckRect pocket(int position) const;
    // Where a tray's number of a position goes (its upper-left corner) and the share of the
    // type it takes: beside the position and clear of every pocket, measured with the
    // picture's font.
    double place_tray_number(Canvas& picture, int position, const std::string& text, double& x, double& y) const;
    // The caption printed above the area.
    std::string caption() const;

    MachineDevices& m;
    std::string name_;
    std::string program_;
    std::string id_;
    int16_t function_ = 0;
    int16_t type_ = 0;
    int16_t area_ = 0;
    int16_t rows_ = 0;
    int16_t columns_ = 0;
    int16_t count_ = 0;
    std::vector<int16_t> status_;
    std::vector<Name> names_;
    double ref_x_ = 0, ref_y_ = 0;
    double pitch_x_ = 0, pitch_y_ = 0;
    double half_width_ = 0, half_height_ = 0;
    double current_x_ = 0, current_y_ = 0;
    int16_t not_programmed_cursor_ = 0;
    int16_t empty_cursor_ = 0;
    int16_t not_programmed_count_ = 0;
    int16_t empty_count_ = 0;
    int16_t last_status_read_ = 0;
};
