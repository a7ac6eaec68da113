/*
 * Builds the contents of the statistics window from the buffers of the job's statistics object and
 * applies the operator's resets to them. Choosing a view fills the file list, then load_selected
 * fills the matching buffer and build_grid turns it into text rows; that order matters, because
 * the grid is read from the buffer and not from the file. socket_view decides which buffer,
 * columns and actions apply. A reset changes the buffer alone, and save writes it to the selected
 * counter file.
 */
#include "jobs/StatisticsView.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/Areas.h"
#include "jobs/MachineJobs.h"
#include "jobs/CStatistic.h"
#include "jobs/CStdJob.h"
#include "jobs/JobHelpers.h"
#include "platform/LegacyValues.h"
#include "jobs/ShareFiles.h"

namespace fs = std::filesystem;

namespace {

// The family word of a socket counter file's letter; nullptr for a letter of no family.
const char* family_word(char letter) {
    // The cast keeps a negative char, as in a name with non-ASCII bytes, from being undefined
    // behaviour in toupper.
    switch (std::toupper(static_cast<unsigned char>(letter))) {
        case 'P': return "LCC";
        case 'T': return "SOP";
        case 'S': return "OIC";
        case 'Q': return "FP ";
        case 'U': return "BGA";
        default: return nullptr;
    }
}

}  // namespace

void StatisticsView::load() {
    select_view(0);
    // This matches build_grid, which fills in values for sites 1 to 12 only.
    second_tab_visible = areas::programmers_fitted(m.settings.last_area) > 12;
    load_selected();
    build_grid();
}

void StatisticsView::select_view(int entry) {
    // Anything other than 1 falls back to the socket view.
    view_entry = entry == 1 ? 1 : 0;
    if (view_entry == 0)
        socket_setup();
    else
        job_setup();
}

void StatisticsView::socket_setup() {
    CStdJob& job = *m.CStdJob;
    socket_view = true;
    directory_ = job.PGMRSTATUSPATH() + "\\";
    extension_ = ".sts";
    files.clear();
    file_entry = -1;

    const std::string& package = job.Package();
    std::string name_part;
    if (auto n = to_int32(leading_number(package))) {
        // The zero in front and the cut to the last three characters give the number part of the
        // file name: 44 becomes "044", and 144 goes through "0144" to "144". With P as the fourth
        // character of the package the entry reads "044PLCC".
        name_part = "0" + std::to_string(*n);
        name_part = name_part.substr(name_part.size() > 3 ? name_part.size() - 3 : 0);
        if (package.size() >= 4) {
            name_part += package[3];
            if (const char* word = family_word(package[3])) files.push_back(name_part + word);
        }
    }
    // At this point the list can hold only the active package's own entry. Without it nothing is
    // selected, and load_selected and save both return early.
    if (!package.empty() && !files.empty()) file_entry = 0;

    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw: a directory that cannot be opened yields no names, and an
    // error on the way ends the loop with the names found so far.
    for (fs::directory_iterator it(share::native(m, job.PGMRSTATUSPATH()), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() >= 4 && equal_no_case(name.substr(name.size() - 4), ".sts")) names.push_back(name);
    }
    // Directory iteration has no defined order, so sorting keeps the list the same from one load
    // to the next.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // The active package was already put at the head of the list and must not appear twice.
        if (!name_part.empty() && equal_no_case(name, name_part + ".sts")) continue;
        if (name.size() < 8) continue;  // four characters and ".sts"
        if (const char* word = family_word(name[3])) files.push_back(name.substr(0, 4) + word);
    }
    load_selected();
    build_grid();
    // Set after load_selected, which leaves the flag untouched when no entry is selected.
    save_enabled = true;
}

void StatisticsView::job_setup() {
    CStdJob& job = *m.CStdJob;
    socket_view = false;
    directory_ = job.STATFILE();
    extension_.clear();
    files.clear();
    std::string name = job.STATFILE();
    const std::string prefix = job.PGMRSTATUSPATH() + "\\";
    // Only the displayed name loses the directory; load_selected reads through the full STATFILE
    // path. A file outside that directory is shown with its whole path.
    if (name.rfind(prefix, 0) == 0) name = name.substr(prefix.size());
    files.push_back(name);
    file_entry = 0;
    load_selected();
    build_grid();
    save_enabled = false;
}

void StatisticsView::select_file(int entry) {
    // A click outside the list leaves selection, buffer and grid as they were.
    if (entry < 0 || entry >= static_cast<int>(files.size())) return;
    file_entry = entry;
    load_selected();
    build_grid();
}

void StatisticsView::load_selected() {
    CStdJob& job = *m.CStdJob;
    if (socket_view) {
        if (file_entry < 0 || file_entry >= static_cast<int>(files.size())) return;
        // The first four characters of an entry are the file's base name and the rest is only for
        // display: "044PLCC" loads "044P.sts".
        job.Statistic.LoadStatBuffer(VB_TRUE,
                                     directory_ + files[static_cast<size_t>(file_entry)].substr(0, 4) + extension_);
        save_enabled = file_entry <= 1;
    } else {
        job.Statistic.LoadStatBuffer(VB_FALSE, job.STATFILE());
    }
}

void StatisticsView::build_grid() {
    const CStatistic& stat = m.CStdJob->Statistic;
    const int sites = areas::programmers_fitted(m.settings.last_area);
    // One label column and six result columns; the socket view adds the total, the reset date and
    // the reset cell. Each row is sized from this number, so it has to agree with the header.
    columns = socket_view ? 10 : 7;
    grid.clear();
    std::vector<std::string> header{"", "OK", "Continuity", "ID-Check", "BlankCheck", "Program", "Verify"};
    if (socket_view) header.insert(header.end(), {"Totals", "R-Date", ""});
    grid.push_back(header);

    const vbool sk = vb(socket_view);
    for (int i = 1; i <= sites; ++i) {
        // A programmer site with its flash flag set gets four rows, one per socket, and other
        // sites get one. site_of_row repeats this test and must change together with it, or clicks
        // would reset the wrong socket.
        const bool four = areas::is_programmer(i) && m.settings.flash_sites[static_cast<size_t>(i)];
        for (int s = 1; s <= (four ? 4 : 1); ++s) {
            std::vector<std::string> row(static_cast<size_t>(columns));
            row[0] = "Prog" + std::to_string(i) + (four ? " S" + std::to_string(s) : "");
            // Rows of sites above 12 keep their label and stay otherwise empty.
            if (i <= 12) {
                const auto p = static_cast<int16_t>(i);
                const auto so = static_cast<int16_t>(s);
                // The order follows the header, with ID-Check ahead of BlankCheck, and not the
                // order of ResultClass.
                const int32_t values[6] = {stat.StatPASS(sk, so, p),    stat.StatCONTINUITY(sk, so, p),
                                           stat.StatIDCHECK(sk, so, p), stat.StatBLANKCHECK(sk, so, p),
                                           stat.StatPROGRAM(sk, so, p), stat.StatVERIFY(sk, so, p)};
                for (int c = 0; c < 6; ++c) row[static_cast<size_t>(c + 1)] = std::to_string(values[c]);
                if (socket_view) {
                    row[7] = std::to_string(stat.StatCOUNT(so, p));
                    row[8] = jobs::format_date(jobs::date_of_day_number(stat.StatD_L_CHANGE(so, p)),
                                               m.MWzAdds.res_text(435), m.settings.language_offset);
                    row[9] = "Reset";
                }
            }
            grid.push_back(std::move(row));
        }
    }
    // The job view ends with a totals row that adds the index 0 counts of sockets 1 to 4. The sums
    // are 64 bits wide because four 32-bit counts can exceed the 32-bit range.
    if (!socket_view) {
        std::vector<std::string> totals(7);
        totals[0] = "Totals";
        int64_t sums[6] = {};
        for (int16_t s = 1; s <= 4; ++s) {
            sums[0] += stat.StatPASS(VB_FALSE, s, 0);
            sums[1] += stat.StatCONTINUITY(VB_FALSE, s, 0);
            sums[2] += stat.StatIDCHECK(VB_FALSE, s, 0);
            sums[3] += stat.StatBLANKCHECK(VB_FALSE, s, 0);
            sums[4] += stat.StatPROGRAM(VB_FALSE, s, 0);
            sums[5] += stat.StatVERIFY(VB_FALSE, s, 0);
        }
        for (int c = 0; c < 6; ++c) totals[static_cast<size_t>(c + 1)] = std::to_string(sums[c]);
        grid.push_back(std::move(totals));
    }
}

// Walks the sites as build_grid does, counting rows from 1 because row 0 is the header. If site 1
// has four sockets and site 2 has one, row 3 is site 1 socket 3 and row 5 is site 2 socket 1. When
// nothing matches, site and socket are left unchanged.
bool StatisticsView::site_of_row(int row, int& site, int& socket) const {
    const int sites = areas::programmers_fitted(m.settings.last_area);
    int r = 1;
    for (int i = 1; i <= sites; ++i) {
        const bool four = areas::is_programmer(i) && m.settings.flash_sites[static_cast<size_t>(i)];
        for (int s = 1; s <= (four ? 4 : 1); ++s, ++r) {
            if (r == row) {
                site = i;
                socket = s;
                return true;
            }
        }
    }
    return false;
}

void StatisticsView::click_cell(int row, int column) {
    // Column 9 holds the "Reset" text and exists only in the socket view.
    if (!socket_view || column != 9) return;
    int site = 0, socket = 0;
    if (!site_of_row(row, site, socket)) return;
    CStatistic& stat = m.CStdJob->Statistic;
    const auto p = static_cast<int16_t>(site);
    const auto s = static_cast<int16_t>(socket);
    // All six result counters and the total are cleared together, so the row stays consistent with
    // itself.
    stat.set_StatPASS(VB_TRUE, s, p, 0);
    stat.set_StatCONTINUITY(VB_TRUE, s, p, 0);
    stat.set_StatIDCHECK(VB_TRUE, s, p, 0);
    stat.set_StatBLANKCHECK(VB_TRUE, s, p, 0);
    stat.set_StatPROGRAM(VB_TRUE, s, p, 0);
    stat.set_StatVERIFY(VB_TRUE, s, p, 0);
    stat.set_StatCOUNT(s, p, 0);
    // Today becomes the new reset date, which the rebuilt grid shows in the R-Date column.
    stat.set_StatD_L_CHANGE(s, p, jobs::day_number(m.clock.now()));
    build_grid();
}

void StatisticsView::save() {
    // The job view is never written from here, and without a valid selection there is no file name
    // to build.
    if (!socket_view || file_entry < 0 || file_entry >= static_cast<int>(files.size())) return;
    m.CStdJob->Statistic.SaveStatBuffer(directory_ + files[static_cast<size_t>(file_entry)].substr(0, 4) + ".sts");
}
