#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileCalls.h"

class PathMap;

// The native paths of each programmer's remote.bat and remote.rpt, mapped once and kept while
// they hold: the path texts and the drive map are unchanged, and the handshake directory still
// has the time stamp it had when its names were last listed, long enough ago that no change
// since can have kept it. Then the directory's listing still holds, and a file's presence is
// known without a call. Otherwise the directory is listed again, and mapped again when it is
// no longer the directory it was, so the names are matched without regard to case as a fresh
// mapping matches them.
class HandshakeFiles {
public:
    enum Which { Command = 0, Report = 1 };

    explicit HandshakeFiles(const PathMap& paths) : paths_(paths) {}

    // The native path of the file of the given text, for programmer n (1..24).
    std::filesystem::path path(int n, Which which, const std::string& command_text, const std::string& report_text);
    // Both files' paths and status, from one look at the directory; a file known to be absent
    // costs no call. The paths stay valid until the next call for any programmer.
    struct Both {
        const std::filesystem::path* files[2];
        file_calls::Status status[2];
    };
    Both both(int n, const std::string& command_text, const std::string& report_text);

private:
    struct Entry {
        std::string texts[2];
        uint64_t generation = 0;
        bool valid = false;  // the listing below holds while the directory keeps its stamp
        std::filesystem::path dir_path;
        file_calls::Status dir;  // as it was just before the listing
        std::filesystem::path files[2];
        bool listed[2] = {false, false};  // present in the listing
    };
    Entry& look_up(int n, const std::string& command_text, const std::string& report_text);

    const PathMap& paths_;
    std::vector<Entry> entries_;
};
