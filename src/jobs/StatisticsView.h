#pragma once
#include <string>
#include <vector>

struct MachineJobs;

// What the statistics window shows and does, without the window: the two views (socket
// counters of a package, counts of the active job), the file list, the grid and the reset and
// save of one socket. Works only on the window buffers of the job's statistics object.
class StatisticsView {
public:
    explicit StatisticsView(MachineJobs& m) : m(m) {}

    static constexpr const char* kViews[2] = {"socket counter", "active job"};

    // The window loads: socket view, first file loaded, grid built.
    void load();
    // A click on the view list (0 socket counter, 1 active job).
    void select_view(int entry);
    // A click on the file list.
    void select_file(int entry);
    // A click on a grid cell: column 9 of a site's row resets that socket (socket view only).
    void click_cell(int row, int column);
    // Writes the socket buffer to the selected socket counter file.
    void save();

    bool socket_view = true;
    int view_entry = 0;
    std::vector<std::string> files;  // entries of the file list
    int file_entry = -1;
    bool save_enabled = false;
    bool second_tab_visible = false;

    // Row 0 is the header; cell 0 of each further row is its label.
    int columns = 10;
    std::vector<std::vector<std::string>> grid;

private:
    void socket_setup();
    void job_setup();
    void load_selected();
    void build_grid();
    // Site and socket of a grid row; false for rows of no site.
    bool site_of_row(int row, int& site, int& socket) const;

    MachineJobs& m;
    std::string directory_;
    std::string extension_;
};
