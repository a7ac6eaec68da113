#include "platform/JournalFile.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"

namespace journal {

namespace {

constexpr std::string_view kMagic = "OJR1";
constexpr size_t kHeader = 12;            // magic, length, checksum
constexpr uint32_t kLongest = 16u << 20;  // far beyond any record

std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t get32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

}  // namespace

uint32_t checksum(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = crc_table();
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string frame(std::string_view payload) {
    std::string out(kMagic);
    put32(out, static_cast<uint32_t>(payload.size()));
    put32(out, checksum(payload));
    out.append(payload);
    return out;
}

std::vector<std::string> records(std::string_view bytes) {
    std::vector<std::string> out;
    size_t at = 0;
    while (bytes.size() - at >= kHeader && bytes.substr(at, kMagic.size()) == kMagic) {
        const uint32_t length = get32(bytes, at + 4);
        if (length > kLongest || bytes.size() - at - kHeader < length) break;
        const std::string_view payload = bytes.substr(at + kHeader, length);
        if (checksum(payload) != get32(bytes, at + 8)) break;
        out.emplace_back(payload);
        at += kHeader + length;
    }
    return out;
}

std::string with_file(const FileCopy& file, std::string_view rest) {
    std::string out = std::to_string(file.path.size()) + " " + std::to_string(file.bytes.size()) + "\n";
    out.append(file.path).append(file.bytes).append(rest);
    return out;
}

std::optional<FileCopy> split_file(std::string_view payload, std::string_view& rest) {
    // Sizes in plain decimal digits, so that one payload has one reading.
    const auto size = [&](char end) -> std::optional<size_t> {
        const size_t stop = payload.find(end);
        if (stop == 0 || stop > 9) return std::nullopt;
        size_t v = 0;
        for (char c : payload.substr(0, stop)) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<size_t>(c - '0');
        }
        if (stop > 1 && payload[0] == '0') return std::nullopt;
        payload.remove_prefix(stop + 1);
        return v;
    };
    const std::optional<size_t> path_size = size(' ');
    if (!path_size) return std::nullopt;
    const std::optional<size_t> bytes_size = size('\n');
    if (!bytes_size || payload.size() < *path_size || payload.size() - *path_size < *bytes_size) return std::nullopt;
    FileCopy file{std::string(payload.substr(0, *path_size)), std::string(payload.substr(*path_size, *bytes_size))};
    rest = payload.substr(*path_size + *bytes_size);
    return file;
}

}  // namespace journal

JournalFile::~JournalFile() {
    if (fd_ >= 0) ::close(fd_);
}

int JournalFile::open() {
    if (fd_ >= 0) return 0;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return fd_ < 0 ? errno : 0;
}

namespace {

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

}  // namespace

int JournalFile::restart(std::string_view first) {
    if (int err = open()) return err;
    if (::ftruncate(fd_, 0) != 0) return errno;
    return write_all(fd_, journal::frame(first));
}

int JournalFile::append(std::string_view payload, bool flush) {
    if (int err = open()) return err;
    if (int err = write_all(fd_, journal::frame(payload))) {
        // A record that did not get out whole is closed off, so that nothing follows it.
        ::close(fd_);
        fd_ = -1;
        return err;
    }
    if (!flush) return 0;
    return ::fdatasync(fd_) == 0 ? 0 : errno;
}

uintmax_t JournalFile::size() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<uintmax_t>(st.st_size) : 0;
}

std::vector<std::string> JournalFile::read() const {
    std::string bytes;
    if (read_whole_file(path_, bytes, 64u << 20) != 0) return {};
    return journal::records(bytes);
}
