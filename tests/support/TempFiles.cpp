/*
 * Gives tests real files to work on: temporary directories, whole-file reads and writes, and
 * special cases such as pipes, sockets, long paths and trees that refuse writing. Two helpers run
 * a given function and report how it treated a file, one by whether it blocks on a pipe, the other
 * by whether or how often it opened the file. The code relies on Linux calls such as inotify and
 * setfsuid. Objects that change the file system undo it in their destructors.
 */
#include "TempFiles.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <thread>

TempDir::TempDir() : TempDir(std::filesystem::path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
    std::random_device rd;
    const std::filesystem::path under = parent.empty() ? std::filesystem::temp_directory_path() : parent;
    for (;;) {
        auto p = under / ("orvel-test-" + std::to_string(rd()));
        // False means the name already exists, perhaps from another test process, so another
        // number is drawn. Other failures, such as a missing parent, throw and end the loop.
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // A directory that was made read-only could not be emptied, so the owner's rights come back
    // first. Errors go to ec because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path memory_temp_directory() {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code ec;
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
    return std::filesystem::temp_directory_path();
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

void write_file_whole(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::path part = p;
    // The part lies in the target's own directory, so the rename stays within one file system and
    // replaces the target in one step: a reader sees the old content or the new, never half. The
    // process id keeps two processes from writing the same part.
    part += ".part-" + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Closed before the test, since buffered bytes may fail only when they are flushed.
        out.close();
        if (!out) throw std::filesystem::filesystem_error("write", part, std::make_error_code(std::errc::io_error));
    }
    std::filesystem::rename(part, p);
}

// Puts a pipe at p, which must not exist yet, and runs f on another thread. If f ends within 20
// seconds it did not wait, and the result is false; otherwise it is released with some data and
// the result is true. In both cases get passes on an exception thrown by f.
bool waits_on_pipe(const std::filesystem::path& p, const std::function<void()>& f) {
    if (::mkfifo(p.c_str(), 0644) != 0)
        throw std::filesystem::filesystem_error("mkfifo", p, std::error_code(errno, std::generic_category()));
    std::future<void> done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
        done.get();
        return false;
    }
    // A non-blocking open for writing succeeds only while a reader holds the pipe. The bytes end
    // the reader's wait, and closing gives it the end of the file.
    const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        const std::string bytes(2048, 'x');
        [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }
    done.get();
    return true;
}

void make_socket(const std::filesystem::path& p) {
    // A socket's name holds little more than 100 bytes: its directory is named by a descriptor.
    const int dir = ::open(p.has_parent_path() ? p.parent_path().c_str() : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/proc/self/fd/" + std::to_string(dir) + "/" + p.filename().string();
    // A name that fills sun_path is refused too, because the last byte must stay zero to end the
    // string.
    if (dir < 0 || fd < 0 || name.size() >= sizeof address.sun_path)
        throw std::filesystem::filesystem_error("socket", p, std::error_code(EINVAL, std::generic_category()));
    std::copy(name.begin(), name.end(), address.sun_path);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved at once, as the two closes could overwrite errno. The directory's descriptor must stay
    // open until bind has used the name made from it.
    const int err = errno;
    ::close(fd);
    ::close(dir);
    if (bound != 0) throw std::filesystem::filesystem_error("bind", p, std::error_code(err, std::generic_category()));
}

namespace {

// The opens of the watched file noted so far.
int noted_opens(int notes) {
    int opens = 0;
    alignas(inotify_event) char buf[4096];
    // The descriptor does not block, so read fails once no events are left and the loop ends.
    // Events vary in size: a fixed header followed by len bytes of name.
    for (ssize_t n; (n = ::read(notes, buf, sizeof buf)) > 0;)
        for (const char* at = buf; at < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            opens += (e->mask & IN_OPEN) != 0 ? 1 : 0;
            at += sizeof(inotify_event) + e->len;
        }
    return opens;
}

// Whether this system notes a look at a name (O_PATH) as an open.
bool looks_noted_as_opens() {
    // Tried out once on a scratch file and remembered for the rest of the process.
    static const bool noted = [] {
        TempDir dir;
        const std::filesystem::path file = dir / "looked-at";
        write_file(file, "");
        const int notes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(notes, file.c_str(), IN_OPEN);
        const int look = ::open(file.c_str(), O_PATH | O_CLOEXEC);
        ::close(look);
        const bool any = noted_opens(notes) > 0;
        ::close(notes);
        return any;
    }();
    return noted;
}

}  // namespace

// Uses inotify to count the opens of p while f runs, where mere looks are not noted as opens.
// Elsewhere p has to be a pipe, and the result is just 1 if f opened it for reading or 0 if not.
int opens_while(const std::filesystem::path& p, const std::function<void()>& f) {
    if (!looks_noted_as_opens()) {
        const int notes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notes < 0 || ::inotify_add_watch(notes, p.c_str(), IN_OPEN) < 0)
            throw std::filesystem::filesystem_error("inotify", p, std::error_code(errno, std::generic_category()));
        f();
        const int opens = noted_opens(notes);
        ::close(notes);
        return opens;
    }
    // A writer waits on the pipe until something opens it for reading; it is waiting before f
    // runs, and is let go by the test itself when f did not.
    std::promise<void> writer_open;
    std::future<void> opened = writer_open.get_future();
    std::thread writer([&] {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
        writer_open.set_value();
        if (fd >= 0) ::close(fd);
    });
    // Gives the writer time to reach its blocking open before f starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    f();
    const bool by_f = opened.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // When f left the pipe alone, this open lets the writer through; without it join would wait
    // for ever.
    const int reader = by_f ? -1 : ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0) ::close(reader);
    return by_f ? 1 : 0;
}

std::filesystem::path directory_of_length(const std::filesystem::path& base, size_t length) {
    std::filesystem::create_directories(base);
    std::filesystem::path p = std::filesystem::canonical(base);
    // Adds names of at most 200 characters, below the usual limit of 255. From a base of 10 to a
    // length of 300, the first step adds a slash and 200 characters (211), the second a slash and
    // 88 (300). A base that is already long enough is returned unchanged.
    while (p.native().size() < length) {
        const size_t left = length - p.native().size() - 1;
        p /= std::string(std::min<size_t>(left, 200), 'd');
        std::filesystem::create_directory(p);
    }
    return p;
}

std::filesystem::path source_dir() {
    // The environment variable wins over the path compiled in, so a moved source tree can still be
    // found.
    if (const char* env = std::getenv("ORVEL_SOURCE_DIR")) return env;
    return ORVEL_SOURCE_DIR;
}

void install_event_log(const std::filesystem::path& program_dir) {
    const auto tmpl = source_dir() / "demo" / "log" / "log.BAK";
    std::filesystem::create_directories(program_dir / "log");
    for (const char* name :
         {"log.BAK", "log1.MDB", "log2.MDB", "log3.MDB", "log4.MDB", "log5.MDB", "log6.MDB", "log7.MDB"})
        std::filesystem::copy_file(tmpl, program_dir / "log" / name, std::filesystem::copy_options::overwrite_existing);
}

namespace {
// Every directory and file of the tree, the root first; links are not followed.
void set_tree_modes(const std::filesystem::path& root, std::filesystem::perms dirs, std::filesystem::perms files) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(root, dirs, ec);
    // A directory gets its mode before the iterator goes down into it, so when rights are given
    // back it can be entered again.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (fs::is_directory(st))
            fs::permissions(it->path(), dirs, ec);
        else if (fs::is_regular_file(st))
            fs::permissions(it->path(), files, ec);
    }
}
constexpr uid_t kNobody = 65534;
}  // namespace

UnwritableTree::UnwritableTree(const std::filesystem::path& root) : root_(root) {
    using P = std::filesystem::perms;
    set_tree_modes(root_,
                   P::owner_read | P::owner_exec | P::group_read | P::group_exec | P::others_read | P::others_exec,
                   P::owner_read | P::group_read | P::others_read);
    // Root is not held back by permission bits, so file access moves to an ordinary user id. This
    // comes after the modes are set, because that user may not change files it does not own. On
    // Linux the id belongs to the calling thread, and threads started later inherit it.
    if (::geteuid() == 0) {
        ::setfsuid(kNobody);
        // setfsuid reports no error, only the previous id; the call with -1 changes nothing and so
        // shows whether the first one worked.
        fsuid_changed_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody;
    }
}

UnwritableTree::~UnwritableTree() {
    // The id goes back first, since changing the modes needs root's rights again. The modes then
    // set are fixed ones, 755 and 644, not those the tree had before.
    if (fsuid_changed_) ::setfsuid(0);
    using P = std::filesystem::perms;
    set_tree_modes(root_, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec,
                   P::owner_read | P::owner_write | P::group_read | P::others_read);
}
