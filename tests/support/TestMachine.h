#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Machine.h"
#include "core/ScriptedOperator.h"
#include "platform/Clock.h"
#include "platform/Pump.h"

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Reads a whole file as bytes; empty when it does not exist.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

// The source tree, for fixtures and the demo directory.
std::filesystem::path source_dir();

// Empty event-log day files and backup (the demo's template) in the program directory's "log".
void install_event_log(const std::filesystem::path& program_dir);

// A machine on a virtual clock, with a scripted operator, in an empty program directory.
// A test fails on a prompt it did not expect, on a scripted prompt or close-door answer left
// unused, and on a diagnostic line it did not claim.
class MachineTest : public ::testing::Test {
protected:
    MachineTest();
    void TearDown() override;

    // A new machine in the same environment (as after a restart of the program).
    void restart();

    // Claims every diagnostic line that contains part, written before or after the claim.
    void claim_diag(std::string part) { diag_claims.push_back(std::move(part)); }
    // The diagnostic lines written so far, claimed or not.
    std::vector<std::string> diags;
    std::vector<std::string> diag_claims;

    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    std::unique_ptr<Machine> machine;
    Machine& m() { return *machine; }
};
