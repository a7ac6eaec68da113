/*
 * Turns a log of file calls into the directory contents that a power loss could leave. The
 * constructor takes a snapshot of the tree and numbers its files as nodes; the Recorder calls then
 * append operations in the order made and keep the present names and sizes beside the snapshot.
 * states() works out which operations the flushes cover and chooses which of the others to lose,
 * files_of() replays the log over the snapshot without those, and lay_out() puts the result on the
 * disk. A State refers to operations by their index, so it means something only to the log that
 * gave it.
 */
#include "PowerLoss.h"

#include <set>
#include <utility>

#include "TempFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kBlock = 4096;

FileOpLog::Op op_of(FileOpLog::Op::Kind kind, uint64_t node = 0, std::string path = {}, std::string to = {}) {
    FileOpLog::Op op;
    op.kind = kind;
    op.node = node;
    op.path = std::move(path);
    op.to = std::move(to);
    return op;
}

// The name of a temporary file of a replace: ".<name>.XXXXXX".
bool temporary(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    // The shortest match has nine characters: in ".a.Xy12Zz" the second dot stands at index 2,
    // which is 9 - 7.
    return name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.';
}

std::string directory_of(const std::string& path) {
    const std::string dir = fs::path(path).parent_path().string();
    // A file directly under root has no parent in its relative path; "." is also what
    // directory_flushed() records for root, so the two compare equal.
    return dir.empty() ? std::string(".") : dir;
}

// A rename on the disk: the node that the old name held goes by the new one.
void rename_node(std::map<std::string, uint64_t>& names, const std::string& from, const std::string& to) {
    // When the create of the old name was lost there is nothing to rename, and the new name keeps
    // the node it had.
    if (const auto it = names.find(from); it != names.end()) {
        const uint64_t node = it->second;
        names.erase(it);
        names[to] = node;
    }
}

}  // namespace

FileOpLog::FileOpLog(fs::path root) : root_(fs::weakly_canonical(root)) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root_)) {
        const std::string rel = e.path().lexically_relative(root_).string();
        if (e.is_directory()) {
            start_dirs_.push_back(rel);
        } else if (e.is_regular_file()) {
            // Numbers begin at 1, which leaves 0 to mean a file outside root.
            const uint64_t node = next_node_++;
            start_names_[rel] = node;
            start_bytes_[node] = read_file(e.path());
            names_[rel] = node;
            sizes_[node] = start_bytes_[node].size();
        }
    }
    // Comes last, so that the first recorded call finds names, sizes and starting bytes complete.
    file_calls::record_into(this);
}

FileOpLog::~FileOpLog() { stop(); }

void FileOpLog::stop() {
    // The destructor calls this again after an explicit stop(); the second call must not take out
    // a recorder installed in between.
    if (!recording_) return;
    recording_ = false;
    file_calls::record_into(nullptr);
}

size_t FileOpLog::flushes() const {
    size_t n = 0;
    for (const Op& op : ops_) n += op.kind == Op::flush || op.kind == Op::flush_dir ? 1 : 0;
    return n;
}

std::string FileOpLog::name_of(uint64_t node) const {
    for (const auto& [path, n] : names_)
        if (n == node) return path;
    return {};
}

std::string FileOpLog::inside(const fs::path& p) const {
    const fs::path full = fs::weakly_canonical(p.is_absolute() ? p : fs::current_path() / p);
    const fs::path rel = full.lexically_relative(root_);
    // With root /t/a, the path /t/b/x becomes ../b/x and counts as outside. Both sides were made
    // canonical first, since this comparison looks at the text of the paths only.
    if (rel.empty() || *rel.begin() == "..") return {};
    return rel.string();
}

uint64_t FileOpLog::opened(const fs::path& p, bool created) {
    const std::string rel = inside(p);
    if (rel.empty()) return 0;
    if (created) {
        // A new node even where the name was known, so that the bytes of an earlier file of that
        // name stay apart from this one's.
        const uint64_t node = next_node_++;
        names_[rel] = node;
        sizes_[node] = 0;
        ops_.push_back(op_of(Op::create, node, rel));
        return node;
    }
    if (const auto it = names_.find(rel); it != names_.end()) return it->second;
    // Made since, by other means: taken as it stands, as if it had been there all along.
    const uint64_t node = next_node_++;
    // Put into the snapshot and not logged as a create, so a replay starts with this file even for
    // a point before it was opened.
    start_names_[rel] = node;
    start_bytes_[node] = read_file(p);
    names_[rel] = node;
    sizes_[node] = start_bytes_[node].size();
    return node;
}

void FileOpLog::wrote(uint64_t file, uint64_t offset, bool at_end, std::string_view bytes) {
    if (file == 0) return;
    // An append is stored with the offset where it landed: 20 bytes appended to a file of 100 are
    // logged at 100 and make the size 120. The replay then puts them there even when an earlier
    // write is lost.
    if (at_end) offset = sizes_[file];
    sizes_[file] = std::max(sizes_[file], offset + bytes.size());
    Op op = op_of(Op::write, file);
    op.offset = offset;
    op.bytes = std::string(bytes);
    ops_.push_back(std::move(op));
}

void FileOpLog::truncated(uint64_t file, uint64_t size) {
    if (file == 0) return;
    sizes_[file] = size;
    Op op = op_of(Op::truncate, file);
    op.offset = size;
    ops_.push_back(std::move(op));
}

void FileOpLog::flushed(uint64_t file) {
    if (file == 0) return;
    Op op = op_of(Op::flush, file);
    op.acknowledged = acknowledged_at ? acknowledged_at(op) : acknowledged();
    ops_.push_back(std::move(op));
}

void FileOpLog::renamed(const fs::path& from, const fs::path& to) {
    const std::string a = inside(from), b = inside(to);
    // A rename is logged only when both of its names lie under root.
    if (a.empty() || b.empty()) return;
    if (const auto it = names_.find(a); it != names_.end()) {
        names_[b] = it->second;
        names_.erase(a);
    }
    ops_.push_back(op_of(Op::rename, 0, a, b));
}

void FileOpLog::removed(const fs::path& p) {
    const std::string rel = inside(p);
    if (rel.empty()) return;
    names_.erase(rel);
    ops_.push_back(op_of(Op::remove, 0, rel));
}

void FileOpLog::directory_flushed(const fs::path& dir) {
    const fs::path full = fs::weakly_canonical(dir);
    const fs::path rel = full == root_ ? fs::path(".") : full.lexically_relative(root_);
    if (rel.empty() || *rel.begin() == "..") return;
    Op op = op_of(Op::flush_dir, 0, rel.string());
    op.acknowledged = acknowledged_at ? acknowledged_at(op) : acknowledged();
    ops_.push_back(std::move(op));
}

std::map<std::string, std::string> FileOpLog::files_of(const State& state) const {
    std::vector<bool> lost(state.point, false);
    // The lost operations must all lie before state.point, for the vector has just that many
    // entries.
    for (size_t i : state.lost) lost[i] = true;
    std::map<std::string, uint64_t> names = start_names_;
    std::map<uint64_t, std::string> data = start_bytes_;
    for (size_t i = 0; i < state.point; ++i) {
        if (lost[i]) continue;
        const Op& op = ops_[i];
        switch (op.kind) {
            case Op::create:
                names[op.path] = op.node;
                data[op.node];
                break;
            case Op::write: {
                std::string& d = data[op.node];
                const uint64_t length = state.cut_op == i ? state.cut_keep : op.bytes.size();
                // A write beyond the present end fills the gap with zeros. If 4096 bytes at offset
                // 0 are lost and 10 bytes at 4096 are kept, the file has 4106 bytes, the first
                // 4096 of them zero.
                if (d.size() < op.offset + length) d.resize(op.offset + length, '\0');
                d.replace(op.offset, length, op.bytes, 0, length);
                break;
            }
            case Op::truncate: data[op.node].resize(op.offset, '\0'); break;
            case Op::rename: rename_node(names, op.path, op.to); break;
            case Op::remove: names.erase(op.path); break;
            case Op::flush:
            case Op::flush_dir: break;
        }
    }
    std::map<std::string, std::string> files;
    // Only nodes that a name leads to become files: when a create is lost the file is missing,
    // even if its bytes were flushed.
    for (const auto& [path, node] : names) files[path] = data[node];
    return files;
}

std::vector<FileOpLog::State> FileOpLog::states() const {
    // A state is told apart by the files it names and, for each, the node and the writes to it
    // that reached the disk: equal such signatures leave equal files.
    const auto signature = [&](size_t point, const std::vector<bool>& lost, size_t cut_op, uint64_t cut_keep) {
        // Follows the same steps as files_of(), with a hash in place of the bytes; a change to how
        // one of them replays an operation belongs in the other too.
        std::map<std::string, uint64_t> names = start_names_;
        std::map<uint64_t, uint64_t> writes;  // node -> hash of the writes that reached it
        const auto mix = [](uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; };
        for (size_t i = 0; i < point; ++i) {
            if (lost[i]) continue;
            const Op& op = ops_[i];
            switch (op.kind) {
                case Op::create: names[op.path] = op.node; break;
                case Op::write:
                case Op::truncate: {
                    uint64_t& h = writes.try_emplace(op.node, 1469598103934665603ull).first->second;
                    // The index stands for the content of the operation, and the second value
                    // tells a cut write from a whole one.
                    h = mix(mix(h, i), i == cut_op ? cut_keep : ~uint64_t{0});
                    break;
                }
                case Op::rename: rename_node(names, op.path, op.to); break;
                case Op::remove: names.erase(op.path); break;
                case Op::flush:
                case Op::flush_dir: break;
            }
        }
        uint64_t h = 1469598103934665603ull;
        for (const auto& [path, node] : names) {
            // A temporary file left behind is never read: it tells no state apart.
            if (temporary(path)) continue;
            for (unsigned char c : path) h = mix(h, c);
            // A node with no writes counts as 0, which is enough because its starting bytes are
            // the same in each state.
            h = mix(mix(h, node), writes.count(node) ? writes[node] : 0);
        }
        return h;
    };

    std::vector<State> out;
    std::map<uint64_t, size_t> seen;  // a state's signature, and where it is in out
    std::vector<size_t> points;
    for (size_t i = 0; i < ops_.size(); ++i)
        if (ops_[i].kind == Op::flush || ops_[i].kind == Op::flush_dir) points.push_back(i);
    // A point is the number of operations already made, so a flush at index 2 gives point 2, where
    // it has not completed. The end of the log adds the point after the last operation.
    points.push_back(ops_.size());

    for (const size_t point : points) {
        // What is durable at this point: every operation that a later flush before it covers.
        std::vector<bool> durable(point, false);
        std::set<uint64_t> flushed_nodes;
        std::set<std::string> flushed_dirs;
        // Going backwards, the sets hold just the flushes made after operation i. With write 0,
        // flush 1, write 2 and point 3, write 2 is met while the sets are empty and stays open;
        // write 0 is met after flush 1 and is durable.
        for (size_t i = point; i-- > 0;) {
            const Op& op = ops_[i];
            switch (op.kind) {
                case Op::flush:
                    flushed_nodes.insert(op.node);
                    durable[i] = true;
                    break;
                case Op::flush_dir:
                    flushed_dirs.insert(op.path);
                    durable[i] = true;
                    break;
                case Op::write:
                case Op::truncate: durable[i] = flushed_nodes.count(op.node) > 0; break;
                case Op::create:
                case Op::remove: durable[i] = flushed_dirs.count(directory_of(op.path)) > 0; break;
                case Op::rename:
                    // A rename between two directories changes the names in both, so it is durable
                    // only once each has been flushed; within one directory a single flush is
                    // enough.
                    durable[i] =
                        flushed_dirs.count(directory_of(op.path)) > 0 && flushed_dirs.count(directory_of(op.to)) > 0;
                    break;
            }
        }
        int64_t acknowledged = 0;
        // Starts below the point: the flush at the point itself has not completed and acknowledges
        // nothing yet.
        for (size_t i = point; i-- > 0;)
            if (ops_[i].kind == Op::flush || ops_[i].kind == Op::flush_dir) {
                acknowledged = ops_[i].acknowledged;
                break;
            }
        std::vector<size_t> open;
        for (size_t i = 0; i < point; ++i)
            if (!durable[i]) open.push_back(i);

        const auto add = [&](std::string what, const std::vector<size_t>& lost_ops, size_t cut_op = SIZE_MAX,
                             uint64_t cut_keep = 0) {
            std::vector<bool> lost(point, false);
            for (size_t i : lost_ops) lost[i] = true;
            // A state met again later must keep what the later point acknowledged.
            const auto [it, fresh] = seen.emplace(signature(point, lost, cut_op, cut_keep), out.size());
            if (!fresh) {
                // The entry keeps its place in out and takes over all the later values. This
                // happens within one point too: with nothing open, the first two calls of add
                // below give the same state, and the second description stays.
                State& earlier = out[it->second];
                earlier.point = point;
                earlier.what = std::move(what);
                earlier.acknowledged = acknowledged;
                earlier.lost = lost_ops;
                earlier.cut_op = cut_op;
                earlier.cut_keep = cut_keep;
                return;
            }
            out.push_back({std::move(what), point, acknowledged, lost_ops, cut_op, cut_keep});
        };
        const std::string at = "power lost before operation " + std::to_string(point) + ": ";
        add(at + "nothing lost", {});
        add(at + "everything not flushed lost", open);
        for (size_t i : open) add(at + "operation " + std::to_string(i) + " lost", {i});
        // Everything not flushed of one file, or of one directory's names.
        std::map<std::string, std::vector<size_t>> targets;
        for (size_t i : open) {
            const Op& op = ops_[i];
            // Writes 3 and 5 to node 2 gather under "file 2"; creates, removes and renames gather
            // under their directory, a rename under that of its old name.
            targets[op.kind == Op::write || op.kind == Op::truncate ? "file " + std::to_string(op.node)
                                                                    : "names in " + directory_of(op.path)]
                .push_back(i);
        }
        for (const auto& [target, lost] : targets) add(at + "every change of " + target + " lost", lost);
        for (size_t i : open) {
            const Op& op = ops_[i];
            if (op.kind != Op::write) continue;
            // Blocks are counted from the start of the file, not of the write. 8000 bytes at
            // offset 1000 end at 9000 and are cut at 4096 and 8192, which keeps 3096 or 7192
            // bytes. A write that ends exactly on a boundary is not cut there.
            for (uint64_t b = (op.offset / kBlock + 1) * kBlock; b < op.offset + op.bytes.size(); b += kBlock)
                add(at + "operation " + std::to_string(i) + " cut at " + std::to_string(b), {}, i, b - op.offset);
        }
    }
    return out;
}

void FileOpLog::lay_out(const State& state, const fs::path& dir) const {
    const std::map<std::string, std::string> files = files_of(state);
    // Only what differs is written or removed: the restarts before changed a few files.
    std::vector<fs::path> extra;
    // The walk needs dir to exist. The names are collected first and removed afterwards, so that
    // the tree does not change under its iterator.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory() && !files.count(e.path().lexically_relative(dir).string())) extra.push_back(e.path());
    for (const fs::path& p : extra) fs::remove(p);
    // Made before the files are written, so that those in subdirectories have a place to go.
    for (const std::string& d : start_dirs_) fs::create_directories(dir / d);
    for (const auto& [path, bytes] : files)
        if (!fs::exists(dir / path) || read_file(dir / path) != bytes) write_file(dir / path, bytes);
}
