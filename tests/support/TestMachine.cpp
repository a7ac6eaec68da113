#include "TestMachine.h"

#include <fstream>
#include <random>
#include <sstream>

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        auto p = std::filesystem::temp_directory_path() / ("orvel-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::filesystem::path source_dir() {
    if (const char* env = std::getenv("ORVEL_SOURCE_DIR")) return env;
    return ORVEL_SOURCE_DIR;
}

MachineTest::MachineTest() { restart(); }

void MachineTest::restart() {
    machine.reset();
    machine = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir.path()});
    machine->diag = [](const std::string&) {};
}

void MachineTest::TearDown() {
    for (const auto& p : op.unexpected) ADD_FAILURE() << "unexpected prompt: [" << p.caption << "] " << p.text;
    for (const auto& p : op.stuck) ADD_FAILURE() << "prompt left open: [" << p.caption << "] " << p.text;
}
