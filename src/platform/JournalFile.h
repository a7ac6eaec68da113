#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An append-only file of whole records beside the files it brings up to date. Each record is
// framed with its length and a checksum, so a record cut by a crash at any byte is recognised
// and ignored together with anything after it: a record is used whole or not at all.
namespace journal {

// CRC-32 (the polynomial of zip and PNG).
uint32_t checksum(std::string_view bytes);

// One record as it lies in the file.
std::string frame(std::string_view payload);

// The payloads of the whole records from the start of the bytes, in order; the reading stops at
// the first record that is cut short or damaged.
std::vector<std::string> records(std::string_view bytes);

// A copy of a file that a record carries: the file's path and its bytes as written.
struct FileCopy {
    std::string path;
    std::string bytes;
    bool operator==(const FileCopy&) const = default;
};

// A payload that carries a copy of a file before the rest: "<path size> <bytes size>\n", the
// path, the bytes, then the rest.
std::string with_file(const FileCopy& file, std::string_view rest);
// The copy and the rest of such a payload; nothing when the payload is not of that form.
std::optional<FileCopy> split_file(std::string_view payload, std::string_view& rest);

}  // namespace journal

class JournalFile {
public:
    explicit JournalFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Empties the file and writes the first record; no flush of its own: the next append's
    // flush brings both to the disk. 0 or an errno value.
    int restart(std::string_view first);
    // Appends a record and flushes it to the disk (one fdatasync); without flush, the next
    // flushed append brings it to the disk with its own. 0 or an errno value.
    int append(std::string_view payload, bool flush = true);
    // The size of the file as this program has written it (0 while it is not open).
    uintmax_t size() const;
    // The payloads of the whole records in the file (none when it is missing or unreadable).
    std::vector<std::string> read() const;
    const std::filesystem::path& path() const { return path_; }

private:
    int open();
    std::filesystem::path path_;
    int fd_ = -1;
};
