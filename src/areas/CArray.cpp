/*
 * Keeps the statuses of one work area's places, finds the next place to pick from or to fill, and
 * draws the area on the deck picture. Places count from 1, and a search that returns 0 found none.
 * Each kind of search has its own cursor and goes on where it last ended; setting the whole area
 * resets both cursors, and a new size clamps them. Drawing takes its positions from
 * get_coordinates, and show_Array belongs before show_numbers, because it may paint over the
 * caption strip where a tray number can stand.
 */
#include "areas/CArray.h"

#include <algorithm>
#include <cmath>

#include "areas/AreaTypes.h"
#include "areas/CTrayUnLoader.h"
#include "areas/DeckPen.h"
#include "core/Canvas.h"
#include "areas/MachineAreas.h"
#include "core/NumberText.h"
#include "core/PrintForm.h"
#include "core/StatusColors.h"
#include "platform/LegacyValues.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"

CArray::CArray(MachineAreas& m) : PlaceGrid(m, ' ', "position") {}

// --- status and geometry --------------------------------------------------------------------

int16_t CArray::Getstatus(int position) {
    // A refused position reads as EMPTY, which the caller cannot tell from a free place.
    if (refused(position, "Getstatus")) return EMPTY;
    const int16_t s = status_[static_cast<size_t>(position)];
    // Only EMPTY and PASS are remembered. show_Array uses the last of them to decide whether the
    // caption strip is cleared.
    if (s == EMPTY || s == PASS) last_status_read_ = s;
    return s;
}

bool CArray::Setstatus(int position, int16_t status) {
    if (refused(position, "Setstatus")) return false;
    // A running figure: each EMPTY written to a tray lowers it by one, and the next successful
    // NOT_TESTED search sets it afresh from the place found.
    if (type_ == AREA_TRAY && status == EMPTY) --not_programmed_count_;
    status_[static_cast<size_t>(position)] = status;
    return true;
}

// Needed whenever the size changes, since find_from_cursor indexes the statuses from the cursor. A
// cursor of 50 on an area now of 40 places becomes 40; left at 50, the search would read past the
// last place.
void CArray::stores_renewed() {
    not_programmed_cursor_ = std::min(not_programmed_cursor_, count_);
    empty_cursor_ = std::min(empty_cursor_, count_);
}

void CArray::get_coordinates(int position, double& x, double& y) const {
    // Out-of-range positions are clamped, not refused. The drawing code relies on this when it
    // asks for place 2 of an area that has only one: it gets place 1.
    int k = position <= 0 ? 1 : position;
    if (k > count_) k = count_;
    grid_place(k, x, y);
}

// --- presence and searches ------------------------------------------------------------------

vbool CArray::Array_present() {
    const bool variant_a = m.settings.Orvel_MODE == 'A';
    // A sensor reading of 0 means the tray is there. Outside mode A no sensor is asked for tray 3,
    // which counts as present unless disabled; tray 4 goes by its setting alone, and areas other
    // than trays are always present.
    switch (area_) {
        case TRAY_1: return vb(m.Mglobals.sensor_tray1_found() == 0);
        case TRAY_2: return vb(m.Mglobals.sensor_tray2_found() == 0);
        case TRAY_3:
            if (m.settings.DisableTray3) return VB_FALSE;
            return variant_a ? vb(m.Mglobals.sensor_tray3_found() == 0) : VB_TRUE;
        case TRAY_4: return vb(m.settings.UseTray4 != 0);
        default: return VB_TRUE;
    }
}

// Asked by the searches and the whole-area setters, so an absent tray hands out no place and
// accepts no status but NOT_PRESENT from set_all_devices_same_status.
bool CArray::takes_part() { return Array_present() && !(area_ == TRAY_3 && m.settings.DisableTray3); }

// Only tray 2 in mode A can be worked from its last place down, and only when the caller asks for
// the flip.
bool CArray::downward(vbool flip) const {
    return m.settings.Orvel_MODE == 'A' && type_ == AREA_TRAY && area_ == TRAY_2 && flip;
}

// The first place of that status from the cursor on, downward or upward, once round the area;
// it becomes the cursor, and count the places left in the search's direction. 0 when none.
int16_t CArray::find_from_cursor(int16_t status, bool down, bool cup2_only, int16_t& cursor, int16_t& count) {
    const int n = count_;
    if (down) {
        // With 10 places and the cursor at 3 this looks at 3, 2, 1, then 10 down to 4, and at 3
        // again. A cursor of 0 starts at place 10.
        for (int i = cursor; i >= cursor - n; --i) {
            const int k = i >= 1 ? i : i + n;
            if (status_[static_cast<size_t>(k)] == status) {
                // Downward, the place number is also the count left: from place 7, seven places
                // remain including it.
                cursor = count = static_cast<int16_t>(k);
                return static_cast<int16_t>(k);
            }
        }
        return 0;
    }
    for (int i = cursor; i <= cursor + n; ++i) {
        // With 10 places and the cursor at 8 the order is 8, 9, 10, then 1 to 8; a cursor of 0 is
        // read as 1. With cup2_only each pass looks at place 2 alone, or at place 1 if there is no
        // second.
        const int k = cup2_only ? std::min(2, n) : (i <= n ? std::max(i, 1) : i - n);
        if (status_[static_cast<size_t>(k)] == status) {
            // The cursor rests on the place found, not behind it, so the same place is given again
            // until its status changes.
            cursor = static_cast<int16_t>(k);
            // Found at 8 of 10, the count is 3: places 8, 9 and 10.
            count = static_cast<int16_t>(n - k + 1);
            return static_cast<int16_t>(k);
        }
    }
    return 0;
}

int16_t CArray::get_a_no_programmed_device(vbool flip) {
    if (!takes_part() || count_ < 1) return 0;
    const bool down = downward(flip);
    if (int16_t k = find_from_cursor(NOT_TESTED, down, false, not_programmed_cursor_, not_programmed_count_)) return k;
    // Wrap-around is for the upward search only; a flipped tray ends here when no untested chip is
    // left.
    if (down || !m.core.wrap_around_mode) return 0;
    // Wrap-around: the PASS chips of the area go round once more.
    int16_t first = 0;
    // All PASS places are turned back in one go, so the following calls find them by the ordinary
    // search and come here again only when those are used up.
    for (int k = 1; k <= count_; ++k) {
        if (status_[static_cast<size_t>(k)] != PASS) continue;
        if (m.core.run_picture)
            ShowDevice(*m.core.run_picture, k, NOT_TESTED);
        else
            Setstatus(k, NOT_TESTED);
        if (!first) first = static_cast<int16_t>(k);
    }
    if (first) not_programmed_cursor_ = first;
    return first;
}

int16_t CArray::get_a_empty_device(vbool flip) {
    if (!takes_part() || count_ < 1) return 0;
    // With the tape output unit in use only the second shuttle cup takes chips.
    const bool cup2_only = type_ == AREA_MARKER_SHUTTLE && m.tape_output_unit && m.tape_output_unit->UnitUsed;
    return find_from_cursor(EMPTY, downward(flip), cup2_only, empty_cursor_, empty_count_);
}

void CArray::set_all_devices_same_status(int16_t status) {
    // The requested status is replaced when the area takes no part, so no later search finds a
    // chip or a free place on a missing tray.
    const int16_t s = takes_part() ? status : static_cast<int16_t>(NOT_PRESENT);
    // Written directly, as Setstatus would lower not_programmed_count_ once for each place of a
    // tray set to EMPTY.
    for (int k = 1; k <= count_; ++k) status_[static_cast<size_t>(k)] = s;
    // At 0 an upward search starts at the first place and a downward one at the last.
    not_programmed_cursor_ = 0;
    empty_cursor_ = 0;
}

void CArray::set_all_Devices_same_program(const std::string& name) {
    const Name n = name_of(takes_part() ? name : std::string());
    for (int k = 1; k <= count_; ++k) names_[static_cast<size_t>(k)] = n;
}

// --- drawing --------------------------------------------------------------------------------

double CArray::shuttle_position() const { return m.shuttle ? m.shuttle->LaserCurrentPosition() : 0.0; }

// Goes by the settings, not the sensors: a tray in use that has been lifted off is still drawn.
bool CArray::hidden_tray() const {
    if (type_ != AREA_TRAY) return false;
    return (area_ == TRAY_4 && !m.settings.UseTray4) || (area_ == TRAY_3 && m.settings.DisableTray3);
}

void CArray::show_device(Canvas& picture, int position) {
    if (refused(position, "show_device")) return;
    if (type_ == AREA_VISION && m.settings.VisionSystem != "COGNEX") return;
    if (type_ == AREA_MARKER_SHUTTLE && !m.setup.cached_options.has_shuttle) return;
    // The sensor reads 0 while the labeler is up; otherwise the chip under it is not drawn.
    if (type_ == AREA_LABEL_STATION && m.Mglobals.sensor_labeler_up() != 0) return;

    DeckPen pen(picture);
    double x = 0, y = 0;
    get_coordinates(position, x, y);
    const int color = status_color(status_[static_cast<size_t>(position)]);
    const double hw = half_width_, hh = half_height_;

    if (type_ == AREA_VISION) {
        // The status does not show: three rings, drawn as upper then lower half arcs.
        constexpr double radii[] = {0.9, 0.7, 0.5};
        constexpr int colors[] = {13, 12, 11};
        for (int i = 0; i < 3; ++i) pen.arc(x, y, radii[i], 0, 3.14, colors[i]);
        for (int i = 0; i < 3; ++i) pen.arc(x, y, radii[i], 3.14, 6.28, colors[i]);
        return;
    }
    if (type_ == AREA_MARKER_SHUTTLE) {
        // The shuttle's travel is added to y only, so the cup is drawn where the shuttle stands
        // now, not at its taught place.
        const double s = shuttle_position();
        const double left = x - hw, right = x + hw, lower = y - hh + s, upper = y + hh + s;
        // The rings come before the box, which then covers the part of them it overlaps.
        pen.circle(right - 0.1, upper - 0.25, 0.7, 14);
        pen.circle(right - 0.1, upper - 0.25, 0.65, 14);
        pen.filled_box(right, upper, left, lower, color);
        return;
    }
    pen.filled_box(x + hw, y + hh, x - hw, y - hh, color);
}

void CArray::show_numbers(Canvas& picture) {
    if (type_ == AREA_TAPE || type_ == AREA_LABEL_STATION) return;

    DeckPen pen(picture);
    pen.number_color(2);
    double x1 = 0, y1 = 0, xn = 0, yn = 0;
    get_coordinates(1, x1, y1);
    get_coordinates(count_, xn, yn);
    if (type_ == AREA_MARKER_SHUTTLE) {
        const double s = shuttle_position();
        pen.print(x1 - 3.1 * pitch_x_, y1 + s, "1");
        pen.print(xn - 3.8 * pitch_x_, yn + s, number_print_form(count_));
    } else if (type_ == AREA_TRAY) {
        for (const auto& [position, text] :
             {std::pair{1, std::string("1")}, std::pair{int{count_}, number_print_form(count_)}}) {
            double x = 0, y = 0;
            const double share = place_tray_number(picture, position, text, x, y);
            // The number must be printed at the scale it was measured with. The scale stays set on
            // the canvas, so it goes back to 1.0 for whatever is printed next.
            picture.set_text_scale(share);
            pen.print(x, y, text);
            picture.set_text_scale(1.0);
        }
    } else {
        pen.print(x1 - pitch_x_, y1, "1");
        pen.print(xn - pitch_x_, yn + pitch_y_, number_print_form(count_));
    }
}

void CArray::tray_outline(double& left, double& lower, double& right, double& upper) const {
    double x1 = 0, y1 = 0, xn = 0, yn = 0;
    get_coordinates(1, x1, y1);
    get_coordinates(count_, xn, yn);
    // One pitch beyond the first and last places: with those at x 2 and 11 and a pitch of 1, the
    // outline runs from 1 to 12. Nothing here puts the sides in order, so place_tray_number swaps
    // them where needed.
    left = x1 - pitch_x_, lower = y1 - pitch_y_, right = xn + pitch_x_, upper = yn + pitch_y_;
}

DeckRect CArray::pocket(int position) const {
    double x = 0, y = 0;
    get_coordinates(position, x, y);
    // Absolute values keep left below right and lower below upper whatever the sign of the half
    // sizes, which the margin arithmetic in place_tray_number depends on.
    return {x - std::abs(half_width_), y - std::abs(half_height_), x + std::abs(half_width_),
            y + std::abs(half_height_)};
}

// Tries spots for the number from the most to the least wanted and takes the first that is clear.
// Sets x and y to the print position and returns the text scale to print with; if nothing is clear
// it still gives a position, at full scale.
double CArray::place_tray_number(Canvas& picture, int position, const std::string& text, double& x, double& y) const {
    constexpr double kGap = 0.05;  // inches between a number and a pocket, the outline or the caption
    DeckRect outline;
    tray_outline(outline.left, outline.lower, outline.right, outline.upper);
    if (outline.left > outline.right) std::swap(outline.left, outline.right);
    if (outline.lower > outline.upper) std::swap(outline.lower, outline.upper);
    const DeckRect own = pocket(position);
    // Compares the centres without halving: a pocket from 2 to 3 (sum 5) in an outline from 1 to
    // 12 (sum 13) is on the left. A pocket exactly in the middle counts as left.
    const bool left_side = own.left + own.right <= outline.left + outline.right;
    double top_row = own.upper;
    for (int k = 1; k <= count_; ++k) top_row = std::max(top_row, pocket(k).upper);
    double caption_width = 0, caption_height = 0;
    picture.text_extent(caption(), caption_width, caption_height);
    // Must stay the height at which show_Array prints a tray's caption, or the number is kept
    // clear of the wrong strip.
    const double caption_y = outline.upper + 0.9;
    const DeckRect caption_rect = text_rect(outline.left, caption_y, caption_width, caption_height);
    const DeckRect deck{0, 0, kDeckWidth, kDeckHeight};

    auto clear = [&](const DeckRect& r) {
        // A negative inset grows the rectangle, so the text has to keep kGap from the caption, and
        // below from each pocket, as well as lie wholly on the deck.
        if (!r.inside(deck) || r.meets(caption_rect.inset(-kGap))) return false;
        for (int k = 1; k <= count_; ++k)
            if (r.meets(pocket(k).inset(-kGap))) return false;
        return true;
    };
    const DeckRect lines = outline.inset(function_ == TRAY_INPUT ? 0.1 : 0.0);  // an input tray's inner line
    // Within the tray's own place first, in any type that reads; outside its outline only then.
    for (const bool outside : {false, true}) {
        for (double share : kTextScales) {
            double w = 0, h = 0;
            text_extent_at(picture, share, text, w, h);
            // y is the top of the text: for a pocket from 4 to 5 and a height of 0.4 it is 4.7, so
            // the text spans 4.3 to 4.7 around the pocket's middle.
            const double beside_y = (own.lower + own.upper + h) / 2;  // level with the pocket
            if (outside) {
                x = left_side ? outline.left - kGap - w : outline.right + kGap;
                y = beside_y;
                if (clear(text_rect(x, y, w, h))) return share;
                continue;
            }
            // In the margin between the outline and the pocket, centred in it.
            const double margin = left_side ? own.left - lines.left : lines.right - own.right;
            // The gap is needed on both sides: a margin of 0.5 takes text up to 0.4 wide.
            if (w <= margin - 2 * kGap) {
                x = left_side ? (lines.left + own.left - w) / 2 : (own.right + lines.right - w) / 2;
                y = beside_y;
                if (clear(text_rect(x, y, w, h))) return share;
            }
            // Above a pocket of the top row, in the caption strip, at the caption's height.
            if (own.upper >= top_row) {
                x = left_side ? own.left : own.right - w;
                y = caption_y;
                if (clear(text_rect(x, y, w, h))) return share;
            }
        }
    }
    // Nowhere clear: the full type at the first place, over the margin.
    double w = 0, h = 0;
    // Measured at the canvas's current scale, which is full only because show_numbers restores it
    // after each number.
    picture.text_extent(text, w, h);
    x = left_side ? outline.left + kGap : outline.right - kGap - w;
    y = (own.lower + own.upper + h) / 2;
    return 1.0;
}

std::string CArray::caption() const {
    std::string text(trim_spaces(name_));
    const bool unloader_tray = type_ == AREA_TRAY && area_ == TRAY_2 && m.settings.Orvel_MODE != 'A';
    if (!unloader_tray) return text + "  ";
    // Without an unloader the caption reads 0/0 rather than failing.
    const int stacked = m.tray_unloader ? m.tray_unloader->StackCounts() : 0;
    const double capacity = m.tray_unloader ? m.tray_unloader->MaxNumberOfTrays() : 0;
    return text + " (Stack: " + std::to_string(stacked) + "/" + numtext::plain(capacity) + ")";
}

DeckRect CArray::outline() const {
    const double dx = pitch_x_, dy = pitch_y_;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    get_coordinates(1, x1, y1);
    get_coordinates(2, x2, y2);
    // Only the shuttle's box moves with its travel; the other types are outlined at their taught
    // places.
    const double s = type_ == AREA_MARKER_SHUTTLE ? shuttle_position() : 0.0;

    DeckRect r;
    // The default for types without a case below, trays among them.
    tray_outline(r.left, r.lower, r.right, r.upper);
    switch (type_) {
        case AREA_PRECISOR: {
            // Taught inside the precisor's nest box, the nest is outlined; elsewhere a box of the
            // same size just below and left of the taught point.
            const double bx = m.settings.Orvel_MODE == 'A' ? 15.5 : 21.0, by = 17.5;
            // In mode A a taught x of 16 lies within 15.5 to 20, so the left side is 15.5; a
            // taught x of 12 lies outside and gives 11.7. x and y are decided separately.
            r.left = (bx <= x1 && x1 <= bx + 4.5) ? bx : x1 - 0.3;
            r.lower = (by <= y1 && y1 <= by + 4.8) ? by : y1 - 0.3;
            r.right = r.left + 4.5;
            r.upper = r.lower + 4.8;
            break;
        }
        case AREA_TAPE: r = {x1 - 0.5, -0.9, x1 + 0.5, y1 + 1.0}; break;
        case AREA_VISION: r = {x1 - 2, y1 - 2, (x1 - 2) + 4, (y1 - 2) + 4}; break;
        case AREA_MARKER_SHUTTLE: r = {x1 - dx, y2 - 1.5 * dy + s, x2 + dx, y2 + 0.5 * dy + s}; break;
        case AREA_LABEL_STATION: r = {x1 - 2, y1 - 2, x1 + 6.1, y1 + 2}; break;
        default: break;
    }
    return r;
}

void CArray::show_Array(Canvas& picture) {
    if (hidden_tray()) return;
    const bool variant_a = m.settings.Orvel_MODE == 'A';
    const double dy = pitch_y_;

    // An input or pass tray gets 10 and a fail tray 12; a tray that is off and areas of other
    // types keep 14.
    int color = 14;
    if (type_ == AREA_TRAY && (function_ == TRAY_INPUT || function_ == TRAY_PASS)) color = 10;
    if (type_ == AREA_TRAY && function_ == TRAY_FAIL) color = 12;

    double x2 = 0, y2 = 0;
    get_coordinates(2, x2, y2);
    const auto [left, lower, right, upper] = outline();

    DeckPen pen(picture);
    if (type_ == AREA_MARKER_SHUTTLE)  // the travel frame stays where the shuttle travels
        pen.box(left - 0.3, y2 - 1.5 * dy - 0.3, right + 0.3, y2 + 0.5 * dy + 4.0, 14);
    pen.box(left, lower, right, upper, color);
    if (type_ == AREA_TRAY && function_ == TRAY_INPUT) pen.box(left + 0.1, lower + 0.1, right - 0.1, upper - 0.1, 9);

    if (type_ == AREA_LABEL_STATION) {
        const bool up = m.Mglobals.sensor_labeler_up() == 0;
        // The circle stands for a raised labeler. In hardware simulation an untested chip in place
        // 1 has it drawn lowered, whatever the sensor says.
        if (up && !(m.core.hardware_simulation && status_[1] == NOT_TESTED)) {
            pen.circle(left + 2, lower + 2, 1.5, color);
        } else {
            pen.box(left + 0.5, lower + 0.5, right - 4.5, upper - 0.5, color);
            pen.box(left + 0.55, lower + 0.8, right - 4.45, upper - 0.85, color);
            pen.box(left + 0.6, lower + 1.25, right - 4.35, upper - 1.3, color);
            pen.box(left + 0.66, lower + 2, right - 4.33, upper - 2, color);
        }
        pen.box(left + 4, lower, right, upper, color);
        pen.box(left + 4.1, lower + 0.2, right - 0.2, upper - 0.1, color);
    }

    pen.text_color(color);
    double caption_y = upper + 0.9;
    if (type_ == AREA_TAPE) caption_y = upper + 0.6 * dy;
    // Below the shuttle and without its travel, so the caption stays put while the box moves.
    if (type_ == AREA_MARKER_SHUTTLE) caption_y = y2 - 1.7 * dy;

    const bool unloader_tray = type_ == AREA_TRAY && area_ == TRAY_2 && !variant_a;
    // Clears the old caption before the new one is printed over it. The unloader's tray needs this
    // each time because its stack count changes; elsewhere it is skipped while the last EMPTY or
    // PASS read was a PASS.
    if (last_status_read_ != PASS || unloader_tray) pen.filled_box(left, upper + 0.1, right, upper + 1.001, 0);

    pen.print(left, caption_y, caption());
}
