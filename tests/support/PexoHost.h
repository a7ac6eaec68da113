#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Plays the programmers' host software for one programmer on a temporary share: takes the
// command from remote.bat (removing it, as the host does when it has carried the command out)
// and answers with remote.rpt, one entry per socket.
class PexoHost {
public:
    explicit PexoHost(std::filesystem::path handshake_dir);

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path command_file() const { return dir_ / "remote.bat"; }
    std::filesystem::path report_file() const { return dir_ / "remote.rpt"; }

    // The bytes of remote.bat while it is there.
    std::optional<std::string> command() const;
    bool report_present() const;

    // Takes the waiting command (logged in `taken`) and leaves the report: the entries, one per
    // line. False when no command was waiting.
    bool answer(const std::vector<std::string>& entries);
    // Leaves exactly these bytes as remote.rpt.
    void write_report(const std::string& bytes);
    // The files the host's directory holds, by name.
    std::vector<std::string> files() const;

    std::vector<std::string> taken;

private:
    std::filesystem::path dir_;
};
