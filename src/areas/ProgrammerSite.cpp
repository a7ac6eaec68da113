/*
 * Keeps the socket statuses, failure counters and programming clock of one programmer site and
 * draws the site on the deck picture. Statuses come in through Setstatus, which also maintains the
 * counters, and go out through Getstatus, which stops the clock when it meets a PASS. The clock
 * state set by StartNow, StopNow and Getstatus then decides what show_Array does with the time in
 * the label. Geometry runs from the kind's socket_place through get_coordinates to the socket
 * boxes, the outline and the room left for the job totals.
 */
#include "areas/ProgrammerSite.h"

#include <algorithm>
#include <cstdio>

#include "areas/AreaTypes.h"
#include "areas/DeckPen.h"
#include "core/Canvas.h"
#include "areas/MachineAreas.h"
#include "core/StatusColors.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"

namespace {

// Failure percentage, the nearest whole number with halves to the even neighbour.
int64_t failure_percentage(int64_t pass, int64_t fail) {
    // Testing the failures first makes a site without any results show 0 and also keeps the
    // division below from a zero total.
    if (fail <= 0) return 0;
    if (pass <= 0) return 100;
    const int64_t total = pass + fail;
    // With 5 passes and 3 failures, 300 / 8 gives 37 with rest 4, an exact half, and the odd 37
    // goes up to 38. With 7 passes and 1 failure, 100 / 8 gives 12 with rest 4, and the even 12
    // stays.
    int64_t q = fail * 100 / total;
    const int64_t twice_rest = 2 * (fail * 100 % total);
    if (twice_rest > total || (twice_rest == total && q % 2 != 0)) ++q;
    return q;
}

}  // namespace

// The texts of a site hold code-0 characters until they are set.
ProgrammerSite::ProgrammerSite(MachineAreas& m) : PlaceGrid(m, '\0', "socket") {}

ProgrammerSite* site_of_area(MachineAreas& m, int area) {
    // The area number itself is the index into the sites, so it has to be checked before the
    // lookup.
    if (!areas::is_site(area)) return nullptr;
    return m.sites[static_cast<size_t>(area)].get();
}

// --- programming clock ----------------------------------------------------------------------

void ProgrammerSite::StartNow() {
    // Two time bases are taken: the tick count serves GetPTime in milliseconds, the time of day
    // serves the running time in the label.
    clock_start_ = m.get_tick();
    clock_running_ = true;
    clock_stamp_ = m.clock.now();
    clock_state_ = kClockRunning;
}

void ProgrammerSite::StopNow() {
    // A kind that blocks the stop leaves clock_running_ and the start tick alone, so GetPTime goes
    // on counting. Unless it also keeps the state, the state still becomes stopped and the label
    // loses its time.
    if (stop_blocked()) {
        if (stop_blocked_keeps_state()) return;
    } else {
        clock_running_ = false;
        clock_start_ = 0;
    }
    clock_state_ = kClockStopped;
}

int32_t ProgrammerSite::GetPTime() const { return clock_running_ ? Clock::elapsed(clock_start_, m.get_tick()) : 0; }

// --- statuses and names ---------------------------------------------------------------------

int ProgrammerSite::clamp_socket(int socket) const { return std::clamp<int>(socket, 1, std::max<int>(count_, 1)); }

int16_t ProgrammerSite::Getstatus(int socket) {
    // This comes before the refusal so that a one-socket site answers NOT_PRESENT for a higher
    // socket without a diagnostic.
    if (socket > count_ && above_count_absent()) return NOT_PRESENT;
    if (refused(socket, "Getstatus")) return EMPTY;
    const int16_t s = status_at(socket);
    // Reading is not neutral here: a PASS ends the clock even for a kind whose stop_blocked holds
    // back StopNow. The separate state tells show_Array to leave the old label strip standing.
    if (s == PASS) {
        clock_running_ = false;
        clock_start_ = 0;
        clock_state_ = kClockStoppedByPass;
    }
    return s;
}

bool ProgrammerSite::Setstatus(int socket, int16_t status) {
    if (socket > count_ && above_count_absent()) return false;
    if (refused(socket, "Setstatus")) return false;
    // The reference still holds the old status while the counter is worked out, so the new one may
    // be stored only at the end.
    int16_t& s = status_[static_cast<size_t>(socket)];
    // Sockets outside 1..4 keep no counter.
    if (socket >= 1 && socket <= 4) {
        int16_t& failures = failures_[static_cast<size_t>(socket)];
        // Only the change from a non-failure to a failure counts. A failure written twice in a row
        // adds 1, and it adds another only after some other status came between.
        if (!statuses::counts_as_socket_failure(s) && statuses::counts_as_socket_failure(status)) {
            // The counter stays at INT16_MAX instead of wrapping to a negative number.
            if (failures < INT16_MAX) ++failures;
        } else if (status == PASS) {
            failures = 0;
        }
    }
    s = status;
    return true;
}

int16_t ProgrammerSite::ProgrammerErrorStatus_Count(int socket) const {
    if (socket < 1 || socket > 4) {
        m.report_fault(std::string(bare_name()) + ".ProgrammerErrorStatus_Count: socket " + std::to_string(socket) +
                       " outside 1..4");
        return 0;
    }
    return failures_[static_cast<size_t>(socket)];
}

bool ProgrammerSite::ProgrammerErrorStatus_Count(int socket, int16_t count) {
    if (socket < 1 || socket > 4) {
        m.report_fault(std::string(bare_name()) + ".ProgrammerErrorStatus_Count: socket " + std::to_string(socket) +
                       " outside 1..4");
        return false;
    }
    // The count is stored as given; only the socket number is checked.
    failures_[static_cast<size_t>(socket)] = count;
    return true;
}

// --- coordinates ----------------------------------------------------------------------------

void ProgrammerSite::get_coordinates(int socket, double& x, double& y) const {
    // Clamping means there is a place for any number: 0 gives socket 1, and a number above the
    // count gives the last socket. outline and sockets_rect rely on this when the count is 0.
    socket_place(clamp_socket(socket), x, y);
}

// --- drawing --------------------------------------------------------------------------------

void ProgrammerSite::show_device(Canvas& picture, int socket) {
    if (socket > count_ && above_count_absent()) return;
    if (refused(socket, "show_device")) return;
    // The place is left in current_x_ and current_y_, so drawing a socket also changes the site's
    // current coordinates.
    compute_coordinates(socket);
    const double x = current_x_, y = current_y_;
    const double w = half_width_, h = half_height_;
    DeckPen pen(picture);
    pen.fill_color(status_color(status_at(socket)));
    pen.fill(FillStyle::Solid);
    // The box reaches 0.1 inch beyond the half sizes on each side; sockets_rect uses the same
    // margin and must change together with it.
    pen.box(x + w + 0.1, y + h + 0.1, x - w - 0.1, y - h - 0.1, 7);
    pen.fill_color(0);
    pen.fill(FillStyle::Transparent);
}

void ProgrammerSite::show_numbers(Canvas& picture) {
    const std::vector<PlacedText> numbers = socket_numbers(picture);
    if (numbers.empty()) return;
    DeckPen pen(picture);
    pen.number_color(2);
    for (const PlacedText& n : numbers) pen.print(n.x, n.y, n.text);
}

DeckRect ProgrammerSite::sockets_rect(const Canvas& picture) const {
    double x = 0, y = 0;
    get_coordinates(1, x, y);
    // Socket 1 starts the rectangle so that joined has something real to grow from; starting from
    // an empty rectangle at 0,0 would pull the origin in.
    const double w = half_width_ + 0.1, h = half_height_ + 0.1;
    DeckRect covered{x - w, y - h, x + w, y + h};
    for (int k = 2; k <= count_; ++k) {
        get_coordinates(k, x, y);
        covered = covered.joined({x - w, y - h, x + w, y + h});
    }
    // The numbers belong to the covered area too, and their size depends on the picture's font, so
    // the result holds for this picture only.
    for (const PlacedText& n : socket_numbers(picture)) {
        double width = 0, height = 0;
        picture.text_extent(n.text, width, height);
        covered = covered.joined(text_rect(n.x, n.y, width, height));
    }
    return covered;
}

void ProgrammerSite::print_job_totals(Canvas& picture, const DeckRect& outline, double label_bottom, bool variant_a) {
    constexpr double kGap = 0.1;    // inches between a total and the outline, sockets or label
    constexpr double kPitch = 0.8;  // inches between the lines where the picture has no font
    const auto n = areas::programmer_of(area_);
    const int32_t fail = m.CStdJob->FailDevices(n);
    const int32_t pass = m.CStdJob->PassDevices(n);
    // Top down: the socket passes, the passes, the failure percentage.
    std::vector<PlacedText> lines{{std::to_string(m.CStdJob->SocketPassDevices(n))},
                                  {std::to_string(pass)},
                                  {std::to_string(failure_percentage(pass, fail)) + "%"}};

    // Beside the sockets on the side where the totals stood (right on "A", left on "B"), on
    // the other side, above or below them; else shared between the two sides or between above
    // and below. Never over the next site.
    const DeckRect room = outline.inset(kGap);
    // The label hangs down from 0.9 above the outline. A label 1.2 high ends 0.3 below the upper
    // edge, which puts the top of the totals 0.4 below it; a low label leaves the limit to the
    // outline.
    const double top = std::min(room.upper, label_bottom - kGap);
    const DeckRect s = sockets_rect(picture);
    DeckRect first{s.right + kGap, room.lower, room.right, top};  // right
    DeckRect second{room.left, room.lower, s.left - kGap, top};   // left
    if (!variant_a) std::swap(first, second);
    const DeckRect above{room.left, s.upper + kGap, room.right, top};
    const DeckRect below{room.left, room.lower, room.right, s.lower - kGap};
    // stack_texts fills in the x and y of the lines, which are printed below, and returns the text
    // scale at which they fit.
    const double share =
        stack_texts(picture, {{first}, {second}, {above}, {below}, {first, second}, {above, below}}, lines, kPitch);

    DeckPen pen(picture);
    picture.set_text_scale(share);
    pen.text_color(7);
    pen.print(lines[0].x, lines[0].y, lines[0].text);
    pen.text_color(12);
    pen.print(lines[2].x, lines[2].y, lines[2].text);
    pen.text_color(10);
    pen.print(lines[1].x, lines[1].y, lines[1].text);
    // The scale belongs to the picture, so it is put back to 1.0 for whatever is drawn next.
    picture.set_text_scale(1.0);
}

std::string ProgrammerSite::running_time_text() const {
    int64_t seconds = m.clock.now().epoch_seconds() - clock_stamp_.epoch_seconds();
    if (seconds < 0) seconds = 0;  // the time of day was set back
    seconds %= 86400;
    char text[32];
    // The shortest text has six characters, so the cut always leaves one minute digit and the
    // seconds: 75 seconds give "0:1:15" and show "1:15", 754 seconds give "0:12:34" and show
    // "2:34".
    std::snprintf(text, sizeof text, "%d:%d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    const std::string s(text);
    return s.size() > 4 ? s.substr(s.size() - 4) : s;
}

DeckRect ProgrammerSite::outline() const {
    DeckRect r;
    if (m.settings.Orvel_MODE == 'A') {
        outline_a(r.left, r.right, r.lower, r.upper);
    } else {
        double x = 0, y = 0;
        // The outline is set around the last socket. With that socket at 10, 5 it runs from 8.7 to
        // 11.4 in X and from 3.1 to 6.9 in Y.
        get_coordinates(count_, x, y);
        r = {x - 1.3, y - 1.9, x + 1.4, y + 1.9};
    }
    return r;
}

void ProgrammerSite::show_Array(Canvas& picture) {
    const bool variant_a = m.settings.Orvel_MODE == 'A';
    // The names bind by position, so they must follow the member order of DeckRect: left, lower,
    // right, upper.
    const auto [left, lower, right, upper] = outline();

    DeckPen pen(picture);
    pen.fill(FillStyle::Transparent);
    pen.box(left, lower, right, upper, 14);
    pen.text_color(14);
    // The strip erases the previous label; a site stopped by a PASS keeps the time shown last.
    if (clock_state_ != kClockStoppedByPass) pen.filled_box(left, upper + 0.1, right, upper + 1.001, 0);
    const std::string time = clock_state_ == kClockRunning ? running_time_text() : std::string(" ");
    const std::string label = std::string(bare_name()) + " " + time;
    pen.print(left, upper + 0.9, label);

    // The job totals are looked up by programmer, so areas outside the programmer range end here
    // with outline and label alone.
    if (!m.MWzAdds.is_pexo() || area_ < PROGRAMMER_1 || area_ > m.settings.last_area) return;
    double label_width = 0, label_height = 0;
    picture.text_extent(label, label_width, label_height);
    print_job_totals(picture, {left, lower, right, upper}, upper + 0.9 - label_height, variant_a);
}
