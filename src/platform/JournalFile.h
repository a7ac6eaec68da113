#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileCalls.h"

// An append-only file of whole records beside the files it brings up to date. Each record is
// framed with its length and a checksum, so a record cut by a crash at any byte is recognised
// and ignored together with anything after it: a record is used whole or not at all.
namespace journal {

// CRC-32 (the polynomial of zip and PNG).
uint32_t checksum(std::string_view bytes);

// One record as it lies in the file.
std::string frame(std::string_view payload);

// The payloads of the whole records from the start of the bytes, in order; the reading stops at
// the first record that is cut short or damaged. used: how many bytes the whole records fill.
std::vector<std::string> records(std::string_view bytes, size_t* used = nullptr);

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
// A payload that carries copies of several files before the rest: their count in decimal and a
// line break, then each as with_file lays it out.
std::string with_files(const std::vector<FileCopy>& files, std::string_view rest);
std::optional<std::vector<FileCopy>> split_files(std::string_view payload, std::string_view& rest);

}  // namespace journal

class JournalFile {
public:
    explicit JournalFile(std::filesystem::path path) : path_(std::move(path)) {}
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Replaces the file, whole and durably, by one holding only this record. 0 or an errno value.
    int restart(std::string_view first);
    // Replaces the file, whole and durably, by one holding these records.
    int rewrite(const std::vector<std::string>& payloads);
    // Appends a record to the file that restart or rewrite made and flushes it to the disk (one
    // fdatasync); without flush, the next flushed append brings it to the disk with its own.
    // 0 or an errno value. After a record that may not be whole in the file (its write failed and
    // could not be cut off, or its flush failed) every append fails with that error until restart
    // or rewrite makes the file whole again: a record after it would never be read.
    int append(std::string_view payload, bool flush = true);
    // The size of the file as this program has written it (0 while it is not open).
    uintmax_t size() const { return file_.is_open() ? size_ : 0; }

    // The payloads of the whole records in the file (none when it is missing or unreadable), and
    // whether they fill it to its end: records appended after anything else would never be read.
    // error: why it could not be read (ENOENT when it is missing; EFBIG when it is larger than any
    // journal this program writes).
    struct Contents {
        std::vector<std::string> records;
        bool whole = false;
        int error = 0;
    };
    Contents contents() const;
    std::vector<std::string> read() const { return contents().records; }
    const std::filesystem::path& path() const { return path_; }

private:
    int open();
    std::filesystem::path path_;
    file_calls::File file_;
    uintmax_t size_ = 0;
    int torn_ = 0;  // the error of a record that may not be whole in the file
};
