// The program directory's lock file of any bytes, left by a run that ended without releasing
// it: it is taken over, its holder told as the file names it, and then holds this run's own
// note, which a second program reads back; released, the file is gone.
#include "FuzzSupport.h"
#include "platform/DirectoryLock.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = fuzz::scratch_dir() / "program";
    fs::create_directories(dir);
    const fs::path file = dir / DirectoryLock::kFileName;
    const std::string left(fuzz::text(data, size));
    fuzz::put(file, left);

    DirectoryLock lock;
    const DirectoryLock::Result r = lock.lock(dir);
    FUZZ_CHECK(r == DirectoryLock::Result::Locked || r == DirectoryLock::Result::TookOver);
    FUZZ_CHECK(left.starts_with(lock.previous_owner()));
    const std::string note = read_all(file);
    FUZZ_CHECK(note.starts_with("pid ") && note.ends_with("\n"));

    DirectoryLock second;
    FUZZ_CHECK(second.lock(dir) == DirectoryLock::Result::HeldByOther);
    FUZZ_CHECK(second.previous_owner() + "\n" == note);

    lock.release();
    FUZZ_CHECK(!fs::exists(file));
    FUZZ_CHECK(second.lock(dir) == DirectoryLock::Result::Locked);
    second.release();
    return 0;
}
