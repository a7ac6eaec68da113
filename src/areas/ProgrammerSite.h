#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "areas/DeckText.h"
#include "areas/PlaceGrid.h"
#include "core/Types.h"
#include "platform/Clock.h"

class Canvas;
struct MachineAreas;

// A programmer site: the place on the deck where one gang programmer holds its sockets (areas
// 17..40, site n = area n + 16). It keeps a copy of the programmer's socket statuses, a program
// name per socket for the machine status image, the socket geometry, the site's programming
// clock and a failure counter per socket 1..4.
//
// The two kinds, CStdNok (one socket) and CFlashNok (four sockets in a line), answer the same
// members with the same arguments; the members shared by both live here; the points where the
// kinds differ are the protected virtual members.
//
// A socket outside the store (0..count + 1) is refused (a diagnostic, a neutral result), as is
// a failure counter outside sockets 1..4.
class ProgrammerSite : public PlaceGrid {
public:
    explicit ProgrammerSite(MachineAreas& m);

    // Programming clock: started when the start command goes to the programmer.
    void StartNow();
    void StopNow();
    // Milliseconds since StartNow while the clock runs, else 0.
    int32_t GetPTime() const;

    // Status of the socket; reading PASS stops the clock.
    int16_t Getstatus(int socket) override;
    // Stores the status and keeps the socket's failure counter; false when not stored.
    bool Setstatus(int socket, int16_t status) override;
    // A site keeps no search counts.
    int16_t NoProgrammedDevices() const override { return 0; }
    int16_t EmptyDevices() const override { return 0; }
    void show_device(Canvas& picture, int socket) override;
    // Outline, label with the running time and, for the file-handshake make, the job totals.
    void show_Array(Canvas& picture) override;
    DeckRect outline() const override;
    vbool Array_present() override { return VB_TRUE; }
    void get_coordinates(int socket, double& x, double& y) const override;
    // Failures of socket 1..4 since its last PASS; 0 (and no change) outside 1..4.
    int16_t ProgrammerErrorStatus_Count(int socket) const;
    bool ProgrammerErrorStatus_Count(int socket, int16_t count);

    // For the windows and tests.
    int16_t clock_state() const { return clock_state_; }
    double step_x() const { return pitch_x_; }
    double step_y() const { return pitch_y_; }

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

    // 1..count; below 1 counts as 1, above count as count.
    int clamp_socket(int socket) const;
    double half_width() const { return half_width_; }

private:
    void show_numbers(Canvas& picture) override;

    bool refused(int socket, const char* member) const {
        return PlaceGrid::refused(socket, member, 0, static_cast<int>(status_.size()) - 1);
    }
    std::string running_time_text() const;
    // What the sockets and their numbers cover, in machine inches.
    DeckRect sockets_rect(const Canvas& picture) const;
    // The job totals inside the site's outline, beside its sockets and under its label, in the
    // largest type that has room there.
    void print_job_totals(Canvas& picture, const DeckRect& outline, double label_bottom, bool variant_a);

    bool clock_running_ = false;
    int32_t clock_start_ = 0;
    DateTime clock_stamp_{};
    int16_t clock_state_ = kClockStopped;

    std::array<int16_t, 5> failures_{};  // sockets 1..4
};

// The site of an area; null outside 17..40 or when none was created there.
ProgrammerSite* site_of_area(MachineAreas& m, int area);
