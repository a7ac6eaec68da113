#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Turns the paths that settings and files carry ("M:\JOB\A.JOB", "\STAT", "1\handshak\",
// "c:\lbl.txt") into native paths.
// - A drive letter stands for a directory: the one mapped to it (section [Drives] of
//   winorvel.ini, e.g. "M=share"; a relative directory lies under the program directory),
//   otherwise the program directory's subdirectory drives/<letter>.
// - "X:" alone and "X:name" are taken from the drive's root.
// - A path that begins with one backslash starts at the root of the current drive C:.
// - "\\server\share\..." lies under the program directory's subdirectory unc.
// - A relative path is relative to the current directory, which is the program directory.
// - A native absolute path ("/srv/share") stays as it is.
// Backslashes and slashes both separate names.
// - A name ".." or a drive ("X:...") after the start would lead out of where the path points:
//   such a path is refused, it maps to the empty path, which names no file.
class PathMap {
public:
    explicit PathMap(const std::filesystem::path& program_dir);

    static constexpr char kCurrentDrive = 'C';
    // The settings file in the program directory.
    static constexpr const char* kSettingsFile = "winorvel.ini";

    // Maps a drive letter (either case) to a directory; a relative one lies under the program directory.
    void map_drive(char letter, const std::filesystem::path& dir);
    // Forgets every mapping and reads section [Drives] of the program directory's winorvel.ini.
    void load_drives();
    // The same from the bytes of winorvel.ini already read.
    void load_drives(std::string_view settings_file);
    std::filesystem::path drive_root(char letter) const;
    // The roots of the drives that drive-letter paths ("M:\JOB") lie on, each once, in the
    // order of the paths; a path without a drive letter adds none.
    std::vector<std::filesystem::path> drive_roots_of(const std::vector<std::string_view>& paths) const;
    // A native path that lies under the native directory of `dir` (a path as a setting holds
    // it), spelled from dir ("M:\JOB" and "A.JOB" give "M:\JOB\A.JOB") so that names keep the
    // setting's spelling; any other path, or any path when dir is empty, as it is.
    std::string to_drive_path(std::string_view native, const std::string& dir) const;

    std::filesystem::path to_native(std::string_view path) const;
    // As to_native; in addition each name that does not exist as written takes the name of an
    // existing entry of its directory that differs from it only in letter case.
    std::filesystem::path to_native_matching_case(std::string_view path) const;

    const std::filesystem::path& program_dir() const { return program_dir_; }
    // Changes whenever a drive is mapped anew, so that mapped paths kept elsewhere can tell.
    uint64_t generation() const { return generation_; }

private:
    std::filesystem::path map(std::string_view path, bool match_case) const;
    void map_drives(const std::vector<std::pair<std::string, std::string>>& section);
    std::filesystem::path program_dir_;
    std::array<std::filesystem::path, 26> drives_{};
    uint64_t generation_ = 0;
};
