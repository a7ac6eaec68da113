#pragma once
#include <cstdint>
#include <string>

#include "areas/DeckText.h"
#include "areas/PlaceGrid.h"
#include "core/Types.h"

class Canvas;
struct MachineAreas;

// A tray or a single place of the deck (precisor, vision station, marker shuttle cups, tape
// pocket, label station): besides the grid of places, the chip and free-place searches with
// their cursors, whether its tray is there, and its drawing.
//
// The downward search looks at the spare position 0. A position outside 1..TotalDevice is
// refused by every member that takes one from a caller.
class CArray final : public PlaceGrid {
public:
    explicit CArray(MachineAreas& m);

    int16_t Getstatus(int position) override;
    // False when the position is refused.
    bool Setstatus(int position, int16_t status) override;
    int16_t NoProgrammedDevices() const override { return not_programmed_count_; }
    int16_t EmptyDevices() const override { return empty_count_; }
    void show_device(Canvas& picture, int position) override;
    int16_t get_a_no_programmed_device(vbool flip);
    int16_t get_a_empty_device(vbool flip);
    void set_all_devices_same_status(int16_t status);
    void set_all_Devices_same_program(const std::string& name);
    void show_Array(Canvas& picture) override;
    DeckRect outline() const override;
    vbool Array_present() override;
    void get_coordinates(int position, double& x, double& y) const override;

private:
    bool drawn() const override { return !hidden_tray(); }
    void show_numbers(Canvas& picture) override;
    void stores_renewed() override;

    bool takes_part();
    bool downward(vbool flip) const;
    int16_t find_from_cursor(int16_t status, bool down, bool cup2_only, int16_t& cursor, int16_t& count);
    bool hidden_tray() const;
    bool refused(int position, const char* member) const { return PlaceGrid::refused(position, member, 1, count_); }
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

    int16_t not_programmed_cursor_ = 0;
    int16_t empty_cursor_ = 0;
    int16_t not_programmed_count_ = 0;
    int16_t empty_count_ = 0;
    int16_t last_status_read_ = 0;
};
