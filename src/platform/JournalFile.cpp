#include "platform/JournalFile.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/AtomicFile.h"

namespace journal {

namespace {

constexpr std::string_view kMagic = "OJR1";
constexpr size_t kHeader = 12;            // magic, length, checksum
constexpr uint32_t kLongest = 16u << 20;  // far beyond any record

// Eight tables: the CRC of a byte followed by k zero bytes in table k, so that eight bytes are
// taken at a time (slicing by eight).
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables crc_tables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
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
    static const CrcTables t = crc_tables();
    uint32_t c = 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t lo = c ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string frame(std::string_view payload) {
    std::string out(kMagic);
    put32(out, static_cast<uint32_t>(payload.size()));
    put32(out, checksum(payload));
    out.append(payload);
    return out;
}

std::vector<std::string> records(std::string_view bytes, size_t* used) {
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
    if (used) *used = at;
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

std::string with_files(const std::vector<FileCopy>& files, std::string_view rest) {
    std::string out = std::to_string(files.size()) + "\n";
    for (const FileCopy& file : files) out += with_file(file, {});
    out.append(rest);
    return out;
}

std::optional<std::vector<FileCopy>> split_files(std::string_view payload, std::string_view& rest) {
    constexpr size_t kMostFiles = 9;  // one digit, so that one payload has one reading
    if (payload.size() < 2 || payload[0] < '0' || payload[0] > '9' || payload[1] != '\n') return std::nullopt;
    const size_t count = static_cast<size_t>(payload[0] - '0');
    if (count > kMostFiles) return std::nullopt;
    payload.remove_prefix(2);
    std::vector<FileCopy> files;
    for (size_t i = 0; i < count; ++i) {
        std::optional<FileCopy> file = split_file(payload, payload);
        if (!file) return std::nullopt;
        files.push_back(std::move(*file));
    }
    rest = payload;
    return files;
}

}  // namespace journal

int JournalFile::open() {
    if (file_.is_open()) return 0;
    if (int err = file_calls::open_existing(path_, true, file_)) return err;
    struct stat st {};
    if (::fstat(file_.descriptor(), &st) != 0) {
        const int err = errno;
        file_calls::close(file_);
        return err;
    }
    size_ = static_cast<uintmax_t>(st.st_size);
    return 0;
}

int JournalFile::restart(std::string_view first) { return rewrite({std::string(first)}); }

int JournalFile::rewrite(const std::vector<std::string>& payloads) {
    std::string bytes;
    for (const std::string& payload : payloads) bytes += journal::frame(payload);
    // Made beside it and renamed into place with both flushed: a crash leaves the old journal or
    // this one, and never a new one whose name the disk did not keep.
    file_calls::close(file_);
    if (int err = write_file_atomically(path_, bytes)) return err;
    if (int err = open()) return err;
    size_ = bytes.size();
    torn_ = 0;
    return 0;
}

int JournalFile::append(std::string_view payload, bool flush) {
    if (torn_ != 0) return torn_;
    if (int err = open()) return err;
    const std::string framed = journal::frame(payload);
    if (int err = file_calls::write(file_, framed)) {
        // A record that did not get out whole is cut off again, so that the next one follows the
        // last whole record; when that fails nothing more is appended after it.
        if (file_calls::truncate(file_, size_) != 0) {
            file_calls::close(file_);
            torn_ = err;
        }
        return err;
    }
    size_ += framed.size();
    if (!flush) return 0;
    // After a failed flush the disk may keep less than the file shows, this record or one before.
    if (int err = file_calls::flush_data(file_)) {
        file_calls::close(file_);
        torn_ = err;
        return err;
    }
    return 0;
}

JournalFile::Contents JournalFile::contents() const {
    std::string bytes;
    if (int err = read_whole_file(path_, bytes, 64u << 20)) return {{}, false, err};
    Contents c;
    size_t length = 0;
    c.records = journal::records(bytes, &length);
    c.whole = length == bytes.size();
    return c;
}
