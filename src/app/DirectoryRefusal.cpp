#include "app/DirectoryRefusal.h"

#include <cerrno>

#include "platform/Database.h"
#include "platform/Utf8.h"

namespace {

// The name of the event log's day file that is longest in the program directory.
constexpr const char* kDayFile = "log/log1.MDB";

}  // namespace

std::string directory_refusal(const DirectoryLock& lock, DirectoryLock::Result result,
                              const std::filesystem::path& program_dir) {
    const std::string dir = printable_bytes(program_dir.string());
    switch (result) {
        case DirectoryLock::Result::Locked:
        case DirectoryLock::Result::TookOver: {
            // The event log's database engine takes paths of a limited length only: a log that
            // cannot be opened there would be off for the whole run.
            const size_t length = db::engine_path(program_dir / kDayFile).native().size();
            if (length <= db::path_limit()) return {};
            return "The program directory " + dir + " lies at too long a path for the event log: its day file " +
                   kDayFile + " would lie at a path of " + std::to_string(length) +
                   " bytes, and the database engine takes paths of " + std::to_string(db::path_limit()) +
                   " bytes at most. The program does not start on it.\rStart the program on a program directory of a "
                   "shorter path: a copy of it, for instance (a symbolic link to it from a shorter path does not "
                   "help).";
        }
        case DirectoryLock::Result::HeldByOther:
            return "the program already runs on the program directory " + dir + " (" +
                   (lock.previous_owner().empty() ? "lock file " + printable_bytes(lock.file().string())
                                                  : printable_bytes(lock.previous_owner())) +
                   "); a second copy would overwrite its files";
        case DirectoryLock::Result::Failed: break;
    }
    const int err = lock.error_number();
    if (err == EACCES || err == EPERM || err == EROFS)
        return "The program directory " + dir + " cannot be written (" + lock.error() +
               "): the program keeps its event log, its machine status image, its statistics and its settings "
               "there, and does not start on it.\rStart the program on a program directory it may write, as "
               "README.md says: a copy of it in a directory of your own, for instance.";
    // What the name is, as the lock told it.
    if (err == EISDIR || err == EINVAL)
        return "The lock file " + printable_bytes(lock.file().string()) + " is " + lock.error() +
               ": the program locks its program directory with a file of that name, and does not start on it.\r"
               "Remove it (no program runs on the directory while it is there) and start the program again.";
    return "cannot lock the program directory " + dir + " with its lock file " +
           printable_bytes(lock.file().filename().string()) + ": " + lock.error();
}
