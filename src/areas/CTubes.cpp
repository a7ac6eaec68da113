/*
 * Keeps the status and chip count of a tube magazine's lanes, finds lanes for input, pass and fail
 * chips, and draws them on the deck picture. The function, read from a package record at each
 * call, decides which search succeeds: 0 serves input, 1 pass, 2 fail, and -n makes lanes 1..n
 * fail lanes and the rest pass lanes. A lane found goes through ShowDevice, which stores the
 * status, draws it and stamps the time that spaces the fail search. The tube number, lane count
 * and record numbers must be set before SetTubeType, which uses them to reset the lanes.
 */
#include "areas/CTubes.h"

#include <algorithm>
#include <array>

#include "areas/AreaTypes.h"
#include "areas/DeckPen.h"
#include "core/Canvas.h"
#include "core/ImageReader.h"
#include "core/ImageWriter.h"
#include "areas/MachineAreas.h"
#include "core/PackageRecords.h"
#include "core/PrintForm.h"
#include "core/StatusColors.h"

namespace {
constexpr int kFreshLanes = 5;  // a magazine before SetTubeType has lanes 0..6
}  // namespace

CTubes::CTubes(MachineAreas& m) : m(m), status_(kFreshLanes + 2, EMPTY), count_(kFreshLanes + 2, 0) {}

// Two bounds hold at once: lanes_ comes from SetXRows, the stores are sized from a package record,
// and the two can differ. Lane 0 is refused although the stores have an element for it.
bool CTubes::usable(int lane) const {
    return lane >= 1 && lane <= lanes_ && static_cast<size_t>(lane) < status_.size();
}

bool CTubes::refused(int lane, const char* member) const {
    if (usable(lane)) return false;
    // A magazine wider than its stores has only the lanes they hold.
    const int last = std::min(static_cast<int>(lanes_), static_cast<int>(status_.size()) - 1);
    m.report_fault("Tube " + std::to_string(tube_) + "." + member + ": lane " + std::to_string(lane) + " outside 1.." +
                   std::to_string(last) + " refused");
    return true;
}

// A tube number outside 1..4, such as the initial 0, counts as not disabled; the range test also
// guards the index.
bool CTubes::feeder_disabled() const {
    return tube_ >= 1 && tube_ <= 4 && m.settings.TubeFeederDisabled[static_cast<size_t>(tube_)];
}

int16_t CTubes::Getstatus(int lane) const {
    if (refused(lane, "Getstatus")) return EMPTY;
    return status_[static_cast<size_t>(lane)];
}

int16_t CTubes::get_tube_counter(int lane) const {
    if (refused(lane, "get_tube_counter")) return 0;
    return count_[static_cast<size_t>(lane)];
}

void CTubes::tube_counts_inc(int lane) {
    if (refused(lane, "tube_counts_inc")) return;
    int16_t& c = count_[static_cast<size_t>(lane)];
    // Stops at 32767: a wrap to a negative count would make a full lane look as if it had room.
    if (c < INT16_MAX) ++c;
}

int16_t CTubes::GetTubeFunction() const {
    const int32_t f = m.PackageTable[function_record_];
    // A value that does not fit the function's word gives the magazine no lanes, like "off".
    return (f < INT16_MIN || f > INT16_MAX) ? int16_t{4} : static_cast<int16_t>(f);
}

bool CTubes::SetTubeFunction(int16_t function) {
    // With 5 lanes, -5 makes them all fail lanes and -6 is refused. The negation is done in int,
    // so INT16_MIN is refused as well instead of overflowing.
    if (function >= 3 || (function < 0 && -function > lanes_)) return false;
    return m.PackageTable.set(function_record_, function);
}

int32_t CTubes::GetTubeCounterMax() const { return m.PackageTable[count_record_]; }

void CTubes::SetTubeCounts(int32_t maximum) {
    // The record is shared by every magazine: a disabled one must not change it for the others.
    if (feeder_disabled()) return;
    m.PackageTable.set(count_record_, maximum);
}

// Every call with type 1 or 2 empties the magazine's counts. Another type is only stored:
// vibrator, stores and statuses stay as they were.
void CTubes::SetTubeType(int16_t type) {
    type_ = type;
    if (type != 1 && type != 2) return;
    static constexpr std::array<int16_t, 4> vibrators{91, 92, 93, 95};
    // Output 0 means no vibrator, and vibrator_on and vibrator_off then do nothing.
    vibrator_output_ = (tube_ >= 1 && tube_ <= 4) ? vibrators[static_cast<size_t>(tube_ - 1)] : int16_t{0};
    const int32_t lanes = m.PackageTable[rec::tube_lanes];
    // Lane n is kept at index n, so the stores need more elements than lanes. A refused number
    // leaves the old stores, and usable() keeps access within them.
    if (lanes >= 0 && lanes < INT16_MAX) {
        status_.assign(static_cast<size_t>(lanes) + 2, EMPTY);
        count_.assign(static_cast<size_t>(lanes) + 2, 0);
    } else {
        m.report_fault("Tube " + std::to_string(tube_) + ": " + std::to_string(lanes) + " lanes per magazine refused");
    }
    // An input magazine starts with chips waiting in its lanes, the others start empty. Only lanes
    // up to lanes_ are reached, so SetXRows has to come first.
    set_all_devices_same_status(GetTubeFunction() == 0 ? NOT_TESTED : EMPTY);
}

void CTubes::get_coordinates(int lane, double& x, double& y) const {
    // Lanes lie one tube pitch apart, except that lane 2 of a type 2 magazine is fixed 2 inches
    // from lane 1. With a pitch of 0.5, lane 3 lies 1.0 from lane 1.
    x = lane1_x_ + ((type_ == 2 && lane == 2) ? 2.0 : (lane - 1) * m.core.tube_pitch);
    y = lane1_y_;
}

void CTubes::compute_coordinates(int lane) { get_coordinates(lane, current_x_, current_y_); }

void CTubes::vibrator_on() {
    // The output is active low: 0 switches the vibrator on, 1 switches it off.
    if (vibrator_output_) m.Mquibo.io_bit(vibrator_output_, 0);
}

void CTubes::vibrator_off() {
    if (vibrator_output_) m.Mquibo.io_bit(vibrator_output_, 1);
}

// --- searches -------------------------------------------------------------------------------

int16_t CTubes::first_lane_with_room(int first, int last) const {
    const int32_t maximum = GetTubeCounterMax();
    // Lowest lane first, so a lane is filled before the next is begun. A maximum of 0 or less
    // leaves no lane with room.
    for (int lane = std::max(first, 1); lane <= last && usable(lane); ++lane)
        if (count_[static_cast<size_t>(lane)] < maximum) return static_cast<int16_t>(lane);
    return 0;
}

// Returns the first lane not marked with a vacuum error, or 0 when none is left. The lane found is
// set back to NOT_TESTED and drawn.
int16_t CTubes::get_a_no_programmed_device(Canvas& picture) {
    if (!enabled_ || GetTubeFunction() != 0) return 0;
    const int32_t maximum = GetTubeCounterMax();
    for (int lane = 1; usable(lane); ++lane) {
        if (status_[static_cast<size_t>(lane)] == ERROR_VACUUM) continue;
        // In an input magazine the count is of chips taken, so reaching the maximum means the lane
        // is used up. This is asked only in simulation; on the real machine the count does not
        // rule a lane out.
        if (m.core.hardware_simulation && count_[static_cast<size_t>(lane)] >= maximum) continue;
        ShowDevice(picture, lane, NOT_TESTED);
        return static_cast<int16_t>(lane);
    }
    return 0;
}

int16_t CTubes::get_a_empty_device_for_pass(Canvas& picture) {
    if (!enabled_) return 0;
    const int16_t f = GetTubeFunction();
    int16_t lane = 0;
    if (f == 1) lane = first_lane_with_room(1, lanes_);
    // With function -2 the pass lanes begin at lane 3; with as many fail lanes as lanes there is
    // no pass lane and the result is 0.
    if (f < 0) lane = first_lane_with_room(-f + 1, lanes_);
    if (lane) ShowDevice(picture, lane, EMPTY);
    return lane;
}

int16_t CTubes::get_a_empty_device_for_fail(Canvas& picture, int16_t fail_code) {
    if (!enabled_) return 0;
    const int16_t f = GetTubeFunction();
    int16_t lane = 0;
    if (f == 2 && type_ == 2) {
        // Sorting magazine: contact and early failures in lane 1, the rest in lane 2, full or not.
        const bool lane1 = (fail_code >= 16 && fail_code <= 23) || (fail_code >= 36 && fail_code <= 40);
        lane = lane1 ? 1 : 2;
        if (!usable(lane)) lane = 0;
    } else if (f == 2) {
        // During the spacing the result is 0 just as for a full magazine; fail_lane_spacing_wait
        // tells the two apart. The fail lanes of a split magazine are not spaced.
        if (!fail_lane_spacing_held()) lane = first_lane_with_room(1, lanes_);
    } else if (f < 0 && -f <= lanes_) {  // more fail lanes than the magazine has: no lane at all
        lane = first_lane_with_room(1, -f);
    }
    if (lane) ShowDevice(picture, lane, EMPTY);
    return lane;
}

// A new fail lane is taken at most once a second.
bool CTubes::fail_lane_spacing_held() const {
    // Before the first ShowDevice there is no time to measure from, hence the flag. At exactly
    // 1000 ms the search is still held back. Any ShowDevice on this magazine restarts the spacing,
    // not just one from the fail search.
    return lane_changed_ && Clock::elapsed(last_lane_change_, m.get_tick()) <= kFailLaneSpacingMs;
}

vbool CTubes::fail_lane_spacing_wait() const {
    if (!enabled_ || GetTubeFunction() != 2 || type_ == 2) return VB_FALSE;
    return fail_lane_spacing_held() && first_lane_with_room(1, lanes_) != 0 ? VB_TRUE : VB_FALSE;
}

// --- resets ---------------------------------------------------------------------------------

void CTubes::reset_lanes(int first, int last, int16_t status) {
    // Clears the counts along with the statuses, so the lanes have room again. A range that
    // reaches past the magazine is cut at the last usable lane.
    for (int lane = std::max(first, 1); lane <= last && usable(lane); ++lane) {
        status_[static_cast<size_t>(lane)] = status;
        count_[static_cast<size_t>(lane)] = 0;
    }
}

void CTubes::set_all_devices_same_status(int16_t status) { reset_lanes(1, lanes_, status); }

// Does not look at the function: the caller must choose an input magazine, or the counts of pass
// or fail lanes are lost.
void CTubes::set_input_tube_status(int16_t status) { reset_lanes(1, lanes_, status); }

void CTubes::set_pass_tube_status(int16_t status) {
    if (feeder_disabled()) return;
    const int16_t f = GetTubeFunction();
    if (f == 1) reset_lanes(1, lanes_, status);
    // Must split the lanes as the pass search does, or fail lanes would lose their counts here.
    if (f < 0) reset_lanes(-f + 1, lanes_, status);
}

void CTubes::set_fail_tube_status(int16_t status) {
    const int16_t f = GetTubeFunction();
    if (f == 2) reset_lanes(1, lanes_, status);
    if (f < 0) reset_lanes(1, -f, status);
}

// --- machine status image -------------------------------------------------------------------

void CTubes::save_image(ImageWriter& file) const {
    for (int lane = 1; usable(lane); ++lane) {
        file.number(status_[static_cast<size_t>(lane)]);
        file.number(count_[static_cast<size_t>(lane)]);
    }
}

// Reads exactly the lanes that save_image writes, so the blocks after this one stay in step.
void CTubes::read_image(ImageReader& file) {
    // The lane count and the stores must be set up as they were when saving. A number that is
    // unreadable or does not fit 16 bits leaves the lane's present value.
    for (int lane = 1; usable(lane); ++lane) {
        int32_t status = 0, count = 0;
        if (file.number(status) && status >= INT16_MIN && status <= INT16_MAX)
            status_[static_cast<size_t>(lane)] = static_cast<int16_t>(status);
        if (file.number(count) && count >= INT16_MIN && count <= INT16_MAX)
            count_[static_cast<size_t>(lane)] = static_cast<int16_t>(count);
    }
}

// --- drawing --------------------------------------------------------------------------------

void CTubes::ShowDevice(Canvas& picture, int lane, int16_t status) {
    if (refused(lane, "ShowDevice")) return;
    status_[static_cast<size_t>(lane)] = status;
    show_device(picture, lane);
    lane_changed_ = true;
    last_lane_change_ = m.get_tick();
}

void CTubes::show_tube(Canvas& picture) {
    if (!enabled_) return;
    // Draws only the lanes' strips, coloured by function; a split magazine changes colour after
    // lane -f. Statuses and counts are left to show_devices.
    DeckPen pen(picture);
    pen.fill(FillStyle::DiagonalCross);
    const int16_t f = GetTubeFunction();
    for (int lane = 1; lane <= lanes_; ++lane) {
        int color = 12;
        if (f == 0)
            color = 9;
        else if (f == 1)
            color = 10;
        else if (f == 2)
            color = (type_ == 2 && lane == 1) ? 15 : 12;
        else
            color = lane <= -f ? 12 : 10;
        double x = 0, y = 0;
        get_coordinates(lane, x, y);
        pen.fill_color(color);
        pen.box(x - half_width_, y + half_height_, x + half_width_, 0, color);
    }
    // The fill style stays with the picture after the pen is gone, so the cross hatching must not
    // be left on for the next drawing.
    pen.fill(FillStyle::Transparent);
}

DeckRect CTubes::outline() const {
    const auto strip = [&](int lane) {
        double x = 0, y = 0;
        get_coordinates(lane, x, y);
        const double a = x - half_width_, b = x + half_width_, top = y + half_height_;
        // Sorted edges keep the rectangle valid even where a strip's top lies below y 0.
        return DeckRect{std::min(a, b), std::min(0.0, top), std::max(a, b), std::max(0.0, top)};
    };
    DeckRect r = strip(1);
    for (int lane = 2; lane <= lanes_; ++lane) r = r.joined(strip(lane));
    return r;
}

void CTubes::show_device(Canvas& picture, int lane) {
    if (!enabled_ || refused(lane, "show_device")) return;
    DeckPen pen(picture);
    double x = 0, y = 0;
    get_coordinates(lane, x, y);
    pen.filled_box(x + half_width_, y + half_height_, x - half_width_, y - half_height_,
                   status_color(status_[static_cast<size_t>(lane)]));

    // The counts stand in a column to the right of the last lane, one box per lane. Each box is
    // 1.1 high and starts 1.1 below the one before: lane 1 at yl + 0.2, lane 2 at yl - 0.9. The
    // filled box wipes the old number.
    double xl = 0, yl = 0;
    get_coordinates(lanes_, xl, yl);
    const double tx = xl + half_width_ + 0.2, ty = yl + 1.3 - 1.1 * lane;
    pen.filled_box(tx, ty, tx + 2.3, ty - 1.1, 0);
    pen.text_color(Rgb{255, 255, 255});
    const int64_t c = count_[static_cast<size_t>(lane)];
    // Input lanes show the chips left, the others the chips put in: with a maximum of 50 and a
    // count of 12, 38 or 12. The 64-bit count keeps the subtraction from overflowing.
    pen.print(tx, ty, number_print_form(GetTubeFunction() == 0 ? GetTubeCounterMax() - c : c));
}

void CTubes::show_devices(Canvas& picture) {
    for (int lane = 1; lane <= lanes_; ++lane) show_device(picture, lane);
}
