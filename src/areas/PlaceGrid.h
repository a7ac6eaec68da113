#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areas/DeckText.h"
#include "core/Types.h"

class Canvas;
class ImageReader;
class ImageWriter;
struct MachineAreas;

// A grid of places on the deck, rows x columns: a tray, a single place or a programmer site.
// It keeps what every such area keeps alike (its name, texts, role, type and area number, its
// geometry, the status and program name of each place) and does what they do alike (the block
// of the machine status image, a status shown, the places drawn one after the other). Each
// kind answers the rest: which places a caller may name, what reading or writing a status does
// besides, where a place lies, how the area is outlined and numbered.
//
// The stores hold places 0..count + 1 (0 and 1 until rows and columns are set); places 0 and
// count + 1 read EMPTY until written.
class PlaceGrid {
public:
    virtual ~PlaceGrid() = default;
    PlaceGrid(const PlaceGrid&) = delete;
    PlaceGrid& operator=(const PlaceGrid&) = delete;

    virtual int16_t Getstatus(int position) = 0;
    // False when the place is refused and nothing is stored.
    virtual bool Setstatus(int position, int16_t status) = 0;
    // The counts the last searches left (a kind that does not search keeps none).
    virtual int16_t NoProgrammedDevices() const = 0;
    virtual int16_t EmptyDevices() const = 0;
    // The status stored, then the place drawn with it.
    void ShowDevice(Canvas& picture, int position, int16_t status);
    virtual void show_device(Canvas& picture, int position) = 0;
    // Every place, then the numbers the kind prints beside them.
    void show_devices(Canvas& picture);
    // The outline and the caption of the area.
    virtual void show_Array(Canvas& picture) = 0;
    // Where show_Array draws the area's outline, in machine inches (not normalised: a negative
    // pitch gives left > right).
    virtual DeckRect outline() const = 0;
    virtual vbool Array_present() = 0;
    virtual void get_coordinates(int position, double& x, double& y) const = 0;
    // The place's coordinates kept as current X and Y.
    void compute_coordinates(int position);
    // With empty_place, that place is written EMPTY: its chip is elsewhere, whatever it shows.
    void save_image(ImageWriter& file, int empty_place = 0) const;
    // A value the file lacks or that does not fit leaves the place as it was.
    void read_image(ImageReader& file);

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
    std::string Program() const { return program_; }
    void Program(const std::string& text);
    std::string ID() const { return id_; }
    void ID(const std::string& text);
    int16_t TotalDevice() const { return count_; }
    int16_t rows() const { return rows_; }
    int16_t columns() const { return columns_; }
    // Some place holds a chip (any status but EMPTY).
    bool holds_chip() const;

    int16_t area() const { return area_; }
    int16_t type() const { return type_; }
    double current_x() const { return current_x_; }
    double current_y() const { return current_y_; }

    static constexpr size_t kNameLength = 12;
    static constexpr size_t kTextLength = 16;

protected:
    // unset: the character the texts hold until they are set; place_word: what the kind calls
    // a place in its diagnostics.
    PlaceGrid(MachineAreas& m, char unset, const char* place_word);

    // Refuses a place outside first..last with a diagnostic; true when refused. Every status
    // read passes here: only a refusal leaves the header.
    bool refused(int position, const char* member, int first, int last) const {
        return (position < first || position > last) && refuse(position, member, first, last);
    }
    // The diagnostic of a place refused; true.
    bool refuse(int position, const char* member, int first, int last) const;
    // The name without surrounding blanks or code-0 characters, for diagnostics and captions.
    std::string_view bare_name() const;
    bool stored(int position) const { return position >= 0 && static_cast<size_t>(position) < status_.size(); }
    int16_t status_at(int position) const { return status_[static_cast<size_t>(position)]; }
    // Positions run along X within a column; column 0 lies lowest in Y, the last column at
    // the reference Y.
    void grid_place(int k, double& x, double& y) const;

    // Drawn at all (a tray that is switched off is not).
    virtual bool drawn() const { return true; }
    // What the kind prints beside its places once they are drawn.
    virtual void show_numbers(Canvas& picture) = 0;
    // Called once new stores of count + 2 places are made.
    virtual void stores_renewed() {}

    using Name = std::array<char, kNameLength>;
    // A program name cut or blank-padded to its width.
    static Name name_of(std::string_view text);

    MachineAreas& m;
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

private:
    void renew_stores();

    const char* place_word_;
};
