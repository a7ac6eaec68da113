/*
 * Picks programmer sites and sockets by walking the areas from PROGRAMMER_1 to the last site and
 * reading socket statuses through Sites. Loading and unloading collect candidate sites, price each
 * by travel time with shared_legs plus legs of their own, and keep the cheapest. The fail and
 * retry searches take the first match instead. A site in filling overrides the price, in a
 * different way for each search. The result 0 means nothing was found.
 */
#include <algorithm>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "core/MachineOptions.h"
#include "run/MachineRun.h"
#include "core/PackageRecords.h"
#include "programmers/CProgrammer.h"
#include "run/SiteChoice.h"

// Which programmer site and socket the next chip goes into or comes out of. Every choice reads
// each socket status at most twice and allocates nothing.
namespace mod {

namespace {

constexpr int kMaxLoadCandidates = 24;
constexpr int kMaxUnloadCandidates = 13;
constexpr int32_t kLoadStartCost = 90000;
constexpr int32_t kUnloadStartCost = 900000;
// A later site must be this much cheaper to win, so near-equal costs keep the lower area.
constexpr int32_t kCostMargin = 10;

// Holds just a reference and caches nothing, so each status call asks the programmer again.
struct Sites {
    MachineRun& m;

    int16_t first() const { return PROGRAMMER_1; }
    int16_t last() const { return areas::last_site(m.settings.last_area); }
    // The site's own socket count; a site that was never created has none.
    int16_t sockets(int16_t area) const {
        if (!areas::is_site(area)) return 0;
        const auto& site = m.sites[static_cast<size_t>(area)];
        // Capped at 4, so a site reporting 8 sockets is searched from 1 to 4. The 0 for a missing
        // site makes the socket loops skip it.
        return site ? std::min<int16_t>(site->TotalDevice(), 4) : int16_t{0};
    }
    int16_t status(int16_t area, int16_t socket) const {
        return m.CProgrammer ? m.CProgrammer->Getstatus(areas::programmer_of(area), socket) : int16_t{0};
    }
    int16_t serial_area() const {
        return m.setup.cached_options.serial_site_valid ? ::serial_site_area(m.PackageTable, m.settings) : int16_t{0};
    }
    // Sockets free for a chip: EMPTY ones, none at all while one programs or lost its vacuum.
    int free_sockets(int16_t area) const {
        int count = 0;
        for (int16_t s = 1; s <= sockets(area); ++s) {
            const int16_t st = status(area, s);
            // Drops what was counted so far: EMPTY, EMPTY, PROGRAMMING, EMPTY gives 0, not 3,
            // which keeps the whole site out of loading.
            if (st == PROGRAMMING || st == ERROR_VACUUM) return 0;
            if (st == EMPTY) ++count;
        }
        return count;
    }
    int16_t highest_socket(int16_t area, int16_t wanted) const {
        // Walks downwards, so a site with sockets 1, 2 and 4 EMPTY answers 4 and is filled from
        // the top. 0 means no match.
        for (int16_t s = sockets(area); s >= 1; --s)
            if (status(area, s) == wanted) return s;
        return 0;
    }
    bool has_socket(int16_t area, int16_t wanted) const { return highest_socket(area, wanted) != 0; }
};

}  // namespace

// The legs that the load and the unload cost share: where the chip goes after the site, and
// the alignment on the way in.
static int32_t shared_legs(MachineRun& m, int16_t site) {
    const RunState& run = m.run;
    const auto& o = m.setup.cached_options;
    const auto t = [&](int a, int b) { return m.core.travel_time(a, b); };
    const int32_t vision = m.PackageTable[rec::vision_use];
    const int32_t precisor = m.PackageTable[rec::precisor_use];
    const auto one_of = [](int32_t v) { return v == 2 || v == 3 || v == 7; };
    int32_t cost = 0;
    // A valid serial site replaces both marker legs below; without one, ink marker and shuttle
    // legs can both be added.
    if (o.serial_site_valid) cost += t(site, ::serial_site_area(m.PackageTable, m.settings));
    if (o.marking_enabled && o.ink_marker_on && !o.serial_site_valid) cost += t(site, MARKER_2);
    if (o.marking_enabled && o.shuttle_on && !o.serial_site_valid) cost += t(site, MARKER_1);
    // Just one alignment station is priced: the precisor when the vision record is 0 or less,
    // otherwise vision, whatever the precisor record says.
    if (vision <= 0) {
        if (o.marking_enabled && one_of(precisor)) cost += t(site, PRECISOR);
        if (precisor == 7 || run.align_next_chip) cost += t(PRECISOR, site);
    } else {
        // With marking enabled, a record of 7 adds the way to VISION and the way back, while 2
        // adds the way back only if align_next_chip is set.
        if (o.marking_enabled && one_of(vision)) cost += t(site, VISION);
        if (vision == 7 || run.align_next_chip) cost += t(VISION, site);
    }
    return cost;
}

int16_t SiteChoice::choose_site_to_load(int16_t& area, int16_t& socket) {
    area = 0;
    socket = 0;
    if (m.setup.just_marking) return 0;
    const Sites sites{m};

    if (m.MProgInterface.site_in_filling != 0) {
        const int16_t filling = areas::site_area(m.MProgInterface.site_in_filling);
        // The site in filling wins without a price while it has free sockets. Once it is full or
        // busy, the search goes on over the other sites.
        if (sites.free_sockets(filling) > 0) {
            area = filling;
            socket = sites.highest_socket(filling, EMPTY);
            return area;
        }
    }

    std::array<int16_t, kMaxLoadCandidates> candidates{};
    int count = 0;
    const int16_t serial = sites.serial_area();
    // Candidates are gathered in rising area order, so the first is the lowest area. The serial
    // site is left out as a loading target.
    for (int16_t a = sites.first(); a <= sites.last() && count < kMaxLoadCandidates; ++a)
        if (a != serial && sites.free_sockets(a) > 0) candidates[static_cast<size_t>(count++)] = a;
    if (count == 0) return 0;

    int16_t chosen = candidates[0];
    if (count > 1) {
        // A cost must be below 89990 to beat this start value; if none is, the lowest candidate
        // area stays chosen.
        int32_t best = kLoadStartCost;
        const bool tube_input = tubes_used() && !tape_input_used();
        const bool tape_input = tape_input_used() != 0;
        for (int i = 0; i < count; ++i) {
            const int16_t s = candidates[static_cast<size_t>(i)];
            int32_t cost = shared_legs(m, s);
            if (tube_input) cost += m.core.travel_time(TUBE_1, s);
            if (tape_input) cost += m.core.travel_time(TAPE_1, s);
            // With best at 500, a later cost of 490 loses because 490 + 10 is not below 500, while
            // 489 wins.
            if (cost + kCostMargin < best) {
                best = cost;
                chosen = s;
            }
        }
    }
    area = chosen;
    socket = sites.highest_socket(chosen, EMPTY);
    return area;
}

int16_t SiteChoice::choose_site_to_unload(int16_t& area, int16_t& socket) {
    area = 0;
    socket = 0;
    const Sites sites{m};
    std::array<int16_t, kMaxUnloadCandidates> candidates{};
    int count = 0;
    // One PASS socket is enough here, even while other sockets of the site are programming, and
    // the serial site takes part.
    for (int16_t a = sites.first(); a <= sites.last() && count < kMaxUnloadCandidates; ++a)
        if (sites.has_socket(a, PASS)) candidates[static_cast<size_t>(count++)] = a;
    if (count == 0) return 0;

    int16_t chosen = candidates[0];
    int32_t best = kUnloadStartCost;
    // travel_time gets the magnitude, so a negative gantry_area counts as the same place.
    const int gantry = std::abs(static_cast<int>(m.run.gantry_area));
    const bool tubes_to_tubes = mode_tubes_to_tubes() != 0;
    const bool tape_input = tape_input_used() != 0;
    for (int i = 0; i < count; ++i) {
        const int16_t s = candidates[static_cast<size_t>(i)];
        int32_t cost = shared_legs(m, s) + m.core.travel_time(gantry, s);
        if (tubes_to_tubes) cost += m.core.travel_time(s, TUBE_2) + m.core.travel_time(TUBE_1, s);
        if (tape_input) cost += m.core.travel_time(TAPE_1, s);
        if (cost + kCostMargin < best) {
            best = cost;
            chosen = s;
        }
    }
    // Replaces the priced choice. If this site has no PASS socket the answer is 0, even when other
    // sites hold finished chips.
    if (m.MProgInterface.site_in_filling != 0) chosen = areas::site_area(m.MProgInterface.site_in_filling);

    const int16_t s = sites.highest_socket(chosen, PASS);
    // The outputs are still 0 here and are set only once a socket is known, so area and socket are
    // filled together or not at all.
    if (s == 0) return 0;
    area = chosen;
    socket = s;
    return area;
}

// Shared walk of the fail and retry searches: the site in filling alone while there is one.
template <class Qualifies>
static int16_t find_socket(MachineRun& m, int16_t& area, int16_t& socket, Qualifies qualifies) {
    const Sites sites{m};
    int16_t first = sites.first(), last = sites.last();
    if (m.MProgInterface.site_in_filling != 0) first = last = areas::site_area(m.MProgInterface.site_in_filling);
    for (int16_t a = first; a <= last; ++a)
        for (int16_t s = 1; s <= sites.sockets(a); ++s)
            if (qualifies(sites.status(a, s), m.core.socket_put_back(areas::programmer_of(a), s))) {
                // The lowest area wins, then its lowest socket, the reverse of the socket order in
                // highest_socket.
                area = a;
                socket = s;
                return a;
            }
    // Without a match area and socket keep the caller's values, unlike in the two choose methods,
    // so the return value must be tested.
    return 0;
}

int16_t SiteChoice::find_fail_socket(int16_t& area, int16_t& socket) {
    return find_socket(m, area, socket, statuses::makes_fail_socket);
}

int16_t SiteChoice::find_retry_socket(int16_t& area, int16_t& socket) {
    return find_socket(m, area, socket, statuses::makes_retry_socket);
}

static int16_t first_site_with(MachineRun& m, int16_t wanted) {
    const Sites sites{m};
    const int16_t serial = sites.serial_area();
    for (int16_t a = sites.first(); a <= sites.last(); ++a) {
        // A socket with the wanted status in the serial site does not count for site_programming
        // or site_waiting.
        if (a == serial) continue;
        for (int16_t s = 1; s <= sites.sockets(a); ++s)
            if (sites.status(a, s) == wanted) return a;
    }
    return 0;
}

int16_t SiteChoice::site_programming() const { return first_site_with(m, PROGRAMMING); }

int16_t SiteChoice::site_waiting() const { return first_site_with(m, NOT_TESTED); }

// Counts over all sites, the serial one included, and ignores the site in filling. The count can
// therefore be above 0 while choose_site_to_unload answers 0.
int16_t SiteChoice::count_pass_sockets() const {
    const Sites sites{m};
    int16_t count = 0;
    for (int16_t a = sites.first(); a <= sites.last(); ++a)
        for (int16_t s = 1; s <= sites.sockets(a); ++s)
            if (sites.status(a, s) == PASS) ++count;
    return count;
}

int16_t SiteChoice::marker_cup_with_pass() const {
    if (!m.shuttle_cups_area) return 0;
    // Cup 1 goes first when both cups hold a PASS chip; 0 means neither does or there is no cups
    // area.
    if (m.shuttle_cups_area->Getstatus(1) == PASS) return 1;
    if (m.shuttle_cups_area->Getstatus(2) == PASS) return 2;
    return 0;
}

}  // namespace mod
