#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "areas/DeckText.h"
#include "core/Types.h"
#include "platform/Clock.h"

class Canvas;
class ImageReader;
class ImageWriter;
struct MachineDevices;

// A programmer site: the place on the deck where one gang programmer holds its sockets (areas
// 17..40, site n = area n + 16). It keeps a copy of the programmer's socket statuses, a program
// name per socket for the machine status image, the socket geometry, the site's programming
// clock and a failure counter per socket 1..4.
//
// The two kinds, CStdNok (one socket) and CFlashNok (four sockets in a line), answer the same
// members with the same arguments; every caller reaches them through this interface by member
// name. The members shared by both live here; the points where the kinds differ are the
// protected hooks.
//
// The socket store holds sockets 0..count + 1; 0 and count + 1 read 0 until written. A socket
// outside the store is refused (a diagnostic, a neutral result), as is a failure counter
// outside sockets 1..4.
class ProgrammerSite {
public:
    explicit ProgrammerSite(MachineDevices& m);
    virtual ~ProgrammerSite() = default;
    ProgrammerSite(const ProgrammerSite&) = delete;
    ProgrammerSite& operator=(const ProgrammerSite&) = delete;

    // Programming clock: started when the start command goes to the programmer.
    void StartNow();
    void StopNow();
    // Milliseconds since StartNow while the clock runs, else 0.
    int32_t GetPTime() const;

    // Status of the socket; reading PASS stops the clock. Virtual so that a stand-in site can
    // answer for it.
    virtual int16_t Getstatus(int socket);
    std::string GetName() const { return name_; }
    int16_t GetFunction() const { return function_; }
    void SetArrayFunction(int16_t function) { function_ = function; }
    void SetArrayName(const std::string& text);
    void SetHalfDeviceHieght(double inches) { half_height_ = inches; }
    void SetHalfDeviceWidth(double inches) { half_width_ = inches; }
    void SetDevice1_X(double inches) { ref_x_ = inches; }
    void SetDeviceXDistance(double inches) { step_x_ = inches; }
    void SetDeviceYDistance(double inches) { step_y_ = inches; }
    void SetArrayCols(int16_t columns);
    void SetArrayType(int16_t type) { type_ = type; }
    void SetArrayRows(int16_t rows);
    void SetWhichArray(int16_t area) { area_ = area; }
    void SetDevice1_Y(double inches) { ref_y_ = inches; }
    // Stores the status and keeps the socket's failure counter; false when not stored.
    bool Setstatus(int socket, int16_t status);
    // A site keeps no search counts.
    int16_t NoProgrammedDevices() const { return 0; }
    int16_t EmptyDevices() const { return 0; }
    void ShowDevice(Canvas& picture, int socket, int16_t status);
    void show_device(Canvas& picture, int socket);
    void show_devices(Canvas& picture);
    void save_image(ImageWriter& file) const;
    void read_image(ImageReader& file);
    // Outline, label with the running time and, for the file-handshake make, the job totals.
    void show_Array(Canvas& picture);
    vbool Array_present() const { return VB_TRUE; }
    void compute_coordinates(int socket);
    void get_coordinates(int socket, double& x, double& y) const;
    std::string Program() const { return program_; }
    void Program(const std::string& text);
    std::string ID() const { return id_; }
    void ID(const std::string& text);
    int16_t TotalDevice() const { return count_; }
    // Failures of socket 1..4 since its last PASS; 0 (and no change) outside 1..4.
    int16_t ProgrammerErrorStatus_Count(int socket) const;
    bool ProgrammerErrorStatus_Count(int socket, int16_t count);

    // For the windows and tests.
    int16_t clock_state() const { return clock_state_; }
    int16_t area() const { return area_; }
    int16_t type() const { return type_; }
    double current_x() const { return current_x_; }
    double current_y() const { return current_y_; }
    double step_x() const { return step_x_; }
    double step_y() const { return step_y_; }

    static constexpr size_t kNameLength = 12;
    static constexpr size_t kTextLength = 16;

    // Clock states.
    static constexpr int16_t kClockStopped = 0, kClockRunning = 1, kClockStoppedByPass = 2;

protected:
    // Where the two kinds differ.
    // One-socket sites treat a socket above their count as not there.
    virtual bool above_count_absent() const = 0;
    // Whether StopNow leaves the clock running, and whether it then still clears the state.
    virtual bool stop_blocked() const = 0;
    virtual bool stop_blocked_keeps_state() const = 0;
    // Outline edges (left, right, lower, upper) in machine inches on machine "A".
    virtual void outline_a(double& left, double& right, double& lower, double& upper) const = 0;
    virtual void socket_place(int k, double& x, double& y) const = 0;
    // The socket numbers the kind prints beside its sockets, placed with the picture's font.
    virtual std::vector<PlacedText> socket_numbers(const Canvas& picture) const = 0;

    bool stored(int socket) const { return socket >= 0 && static_cast<size_t>(socket) < status_.size(); }
    int16_t status_at(int socket) const { return status_[static_cast<size_t>(socket)]; }
    // 1..count; below 1 counts as 1, above count as count.
    int clamp_socket(int socket) const;
    double half_width() const { return half_width_; }

    MachineDevices& m;
    int16_t rows_ = 0;
    int16_t columns_ = 0;
    int16_t count_ = 0;
    double ref_x_ = 0, ref_y_ = 0;
    double step_x_ = 0, step_y_ = 0;

private:
    using Name = std::array<char, kNameLength>;

    bool refused(int socket, const char* member) const;
    void renew_stores();
    std::string running_time_text() const;
    // What the sockets and their numbers cover, in machine inches.
    DeckRect sockets_rect(const Canvas& picture) const;
    // The job totals inside the site's outline, beside its sockets and under its label, in the
    // largest type that has room there.
    void print_job_totals(Canvas& picture, const DeckRect& outline, double label_bottom, bool variant_a);

    std::string name_;
    std::string program_;
    std::string id_;
    int16_t function_ = 0;
    int16_t type_ = 0;
    int16_t area_ = 0;
    std::vector<int16_t> status_;
    std::vector<Name> names_;
    double half_width_ = 0, half_height_ = 0;
    double current_x_ = 0, current_y_ = 0;

    bool clock_running_ = false;
    int32_t clock_start_ = 0;
    DateTime clock_stamp_{};
    int16_t clock_state_ = kClockStopped;

    std::array<int16_t, 5> failures_{};  // sockets 1..4
};

// The site of an area; null outside 17..40 or when none was created there.
ProgrammerSite* site_of_area(MachineDevices& m, int area);
