#pragma once
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/FileCalls.h"

// The program's own file operations under a directory, recorded as they are made, and the
// states of that directory that a power loss may leave after them.
//
// A flush makes durable what came before it: fsync or fdatasync of a file its bytes and size,
// a flush of a directory the names made, renamed or removed in it. Anything not yet made durable
// may be lost, each operation on its own and in any combination; a rename may so reach the disk
// before the bytes of the file it renames, and a write may be cut where a 4 KiB block of the file
// begins. Files that were there when the recording began count as durable.
class FileOpLog final : public file_calls::Recorder {
public:
    // Takes the files under root as they stand and records from now on, until it goes.
    explicit FileOpLog(std::filesystem::path root);
    ~FileOpLog() override;
    FileOpLog(const FileOpLog&) = delete;
    FileOpLog& operator=(const FileOpLog&) = delete;

    // Stops recording before the log goes.
    void stop();
    // Asked at every completed flush: what it acknowledges (for instance the chips delivered).
    std::function<int64_t()> acknowledged = [] { return int64_t{0}; };

    struct Op {
        enum Kind { create, write, truncate, flush, rename, remove, flush_dir } kind = create;
        uint64_t node = 0;         // the file written, truncated or flushed, or made by create
        std::string path, to;      // relative to root; a directory for flush_dir
        uint64_t offset = 0;       // write: where; truncate: the size
        std::string bytes;         // write
        int64_t acknowledged = 0;  // flush, flush_dir
    };
    // Asked instead, when set, with the flush (a file's: kind and node; a directory's: kind and
    // path), before it joins ops().
    std::function<int64_t(const Op& flush)> acknowledged_at;
    const std::vector<Op>& ops() const { return ops_; }
    size_t flushes() const;
    // The path a file written so far goes by now, as the program sees it; empty when none.
    std::string name_of(uint64_t node) const;

    // One state a power loss may leave.
    struct State {
        std::string what;          // how it came about, for a failure's message
        size_t point = 0;          // the operations made before the power went
        int64_t acknowledged = 0;  // by the last flush that completed before it
        std::vector<size_t> lost;  // the operations that did not reach the disk
        size_t cut_op = SIZE_MAX;  // a write that reached it only up to cut_keep bytes
        uint64_t cut_keep = 0;
    };
    // The states at each flush, just before it completes, and at the end: with every operation
    // not yet durable lost, with none lost, with each one lost, with those of each file or
    // directory lost, and with each write cut at each 4 KiB block it crosses. States that
    // leave the same files are given once, as at the latest point that leaves them.
    std::vector<State> states() const;

    // The files of a state, by their paths relative to root.
    std::map<std::string, std::string> files_of(const State& state) const;
    // Makes dir hold exactly the files of a state, in the directories there were.
    void lay_out(const State& state, const std::filesystem::path& dir) const;

    // file_calls::Recorder
    uint64_t opened(const std::filesystem::path& p, bool created) override;
    void wrote(uint64_t file, uint64_t offset, bool at_end, std::string_view bytes) override;
    void truncated(uint64_t file, uint64_t size) override;
    void flushed(uint64_t file) override;
    void renamed(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void removed(const std::filesystem::path& p) override;
    void directory_flushed(const std::filesystem::path& dir) override;

private:
    // A path under root relative to it; empty when it lies elsewhere.
    std::string inside(const std::filesystem::path& p) const;
    std::filesystem::path root_;
    bool recording_ = true;
    // The files when the recording began (or when first opened, for one made otherwise since),
    // and the directories.
    std::map<std::string, uint64_t> start_names_;
    std::map<uint64_t, std::string> start_bytes_;
    std::vector<std::string> start_dirs_;
    // The files as the program sees them, to know where an appended write lands.
    std::map<std::string, uint64_t> names_;
    std::map<uint64_t, uint64_t> sizes_;
    uint64_t next_node_ = 1;
    std::vector<Op> ops_;
};
