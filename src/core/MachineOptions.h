#pragma once
#include <cstdint>

#include "core/Areas.h"
#include "core/IoMode.h"
#include "core/MarkerSystem.h"
#include "core/PackageRecords.h"
#include "core/PackageTable.h"
#include "core/Settings.h"
#include "core/Types.h"

// What the settings and the package say of the machine's stations and its I/O mode, read from
// the tables here so that every floor asks the same thing.

inline const MarkerSystemInfo& marker_of(const Settings& s) { return marker_system_info(s.marker_system_code); }
inline vbool is_laser_marker(const Settings& s) { return vb(marker_of(s).laser); }
inline vbool is_label_system(const Settings& s) { return vb(marker_of(s).label_system); }
// The tape output or a marker system that sits on it.
inline vbool has_shuttle(const Settings& s) {
    return static_cast<vbool>(s.TapeOutputInstalled | vb(marker_of(s).shuttle));
}

// The package's serial-number site, if it names one the machine has.
inline vbool serial_site_valid(const PackageTable& p, const Settings& s) {
    const int32_t site = p[rec::serial_number_site];
    return vb(site >= 1 && site <= areas::programmers_fitted(s.last_area));
}
// That site's area, 0 for none.
inline int16_t serial_site_area(const PackageTable& p, const Settings& s) {
    if (!serial_site_valid(p, s)) return 0;
    return areas::site_area(p[rec::serial_number_site]);
}

// The package's mode is `mode` and in force: a tape input needs the tape advance installed.
inline vbool io_mode_in_force(const PackageTable& p, const Settings& s, IoMode mode) {
    const IoModeInfo* info = io_mode_info(p[rec::io_mode]);
    return vb(info && info->mode == mode && (!info->tape_input() || s.TapeAdvanceInstalled));
}
// The package's mode takes chips from or puts them into that kind of place.
inline vbool io_mode_uses(const PackageTable& p, IoPlace place) {
    const IoModeInfo* info = io_mode_info(p[rec::io_mode]);
    return vb(info && info->uses(place));
}
