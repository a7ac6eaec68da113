#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Watches one directory for files that appear in it (created there, or renamed into it), so a
// test can tell a whole replace from a write in place and count how often a file was replaced.
class DirWatch {
public:
    explicit DirWatch(const std::filesystem::path& dir);
    ~DirWatch();
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    struct Event {
        bool renamed_in;  // false: created in place
        std::string name;
    };
    // The events since the last call.
    std::vector<Event> take();
    // How often name was renamed into place, and created in place, since the last call.
    struct Counts {
        int replaced = 0, created = 0;
    };
    Counts take(const std::string& name);

private:
    int fd_ = -1;
};
