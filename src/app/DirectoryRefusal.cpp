#include "app/DirectoryRefusal.h"

#include <cerrno>
#include <initializer_list>
#include <string_view>

#include "core/TextHelpers.h"
#include "core/TextTable.h"
#include "platform/Database.h"
#include "platform/Utf8.h"

namespace {

// The name of the event log's day file that is longest in the program directory.
constexpr const char* kDayFile = "log/log1.MDB";

// Told before any settings are read: in the texts of the default language, English.
// res_text: 3950 3951 3952 3953 3954 3955
std::string default_text(int16_t number, std::initializer_list<std::string_view> values) {
    constexpr int kEnglish = 1000;
    const std::string* text = TextTable::builtin().find(number + kEnglish);
    return text_helpers::insert_values(text ? *text : std::to_string(number) + "=???", values);
}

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
            return default_text(3950, {dir, kDayFile, std::to_string(length), std::to_string(db::path_limit())});
        }
        case DirectoryLock::Result::HeldByOther:
            return default_text(
                3951, {dir, lock.previous_owner().empty() ? default_text(3952, {printable_bytes(lock.file().string())})
                                                          : printable_bytes(lock.previous_owner())});
        case DirectoryLock::Result::Failed: break;
    }
    const int err = lock.error_number();
    if (err == EACCES || err == EPERM || err == EROFS) return default_text(3953, {dir, lock.error()});
    // What the name is, as the lock told it.
    if (err == EISDIR || err == EINVAL)
        return default_text(3954, {printable_bytes(lock.file().string()), lock.error()});
    return default_text(3955, {dir, printable_bytes(lock.file().filename().string()), lock.error()});
}
