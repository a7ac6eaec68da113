#include "app/DirectoryRefusal.h"

#include <cerrno>

#include "platform/Utf8.h"

std::string directory_refusal(const DirectoryLock& lock, DirectoryLock::Result result,
                              const std::filesystem::path& program_dir) {
    switch (result) {
        case DirectoryLock::Result::Locked:
        case DirectoryLock::Result::TookOver: return {};
        case DirectoryLock::Result::HeldByOther:
            return "the program already runs on the program directory " + program_dir.string() + " (" +
                   (lock.previous_owner().empty() ? "lock file " + lock.file().string()
                                                  : printable_bytes(lock.previous_owner())) +
                   "); a second copy would overwrite its files";
        case DirectoryLock::Result::Failed: break;
    }
    const int err = lock.error_number();
    if (err == EACCES || err == EPERM || err == EROFS)
        return "The program directory " + program_dir.string() + " cannot be written (" + lock.error() +
               "): the program keeps its event log, its machine status image, its statistics and its settings "
               "there, and does not start on it.\rStart the program on a program directory it may write, as "
               "README.md says: a copy of it in a directory of your own, for instance.";
    return "cannot lock the program directory " + program_dir.string() + ": " + lock.error();
}
