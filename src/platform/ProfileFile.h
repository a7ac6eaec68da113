#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Profile files ("ini" files: [section] lines and key=value lines) with the semantics the
// machine's files were written for:
// - sections and keys are matched without regard to case; the first matching section and the
//   first matching key in it win;
// - the value loses its surrounding blanks and one pair of surrounding quotes;
// - a missing file, section or key gives the default (its trailing blanks removed);
// - the result is cut to size - 1 characters (size 0 or less gives an empty text);
// - a line ends at CR, LF, CR LF or LF CR;
// - a write creates the file and the section when they are missing, replaces only the line of
//   its key (or adds one line), keeps every other byte as it was, and replaces the file
//   atomically through a temporary file in the same directory; it never writes through a
//   symbolic link out of the file's folder (write_entries);
// - a file larger than kFileLimit is not read at all (its keys give their defaults) and not
//   written, nor is a write made that would make the file larger: no profile file of the
//   machine comes near it.
namespace profile {

constexpr size_t kFileLimit = 1 << 20;

std::string read(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view def, int size);

// False when nothing was written: the file is read-only or cannot be read or replaced, or the
// section, key or value would break the file's line structure (line breaks, "]" in a section,
// "=" in a key).
bool write(const std::filesystem::path& file, std::string_view section, std::string_view key, std::string_view value);

// Several keys written in one replace of the file, in order: a crash leaves all of them or
// none. False, and nothing written, when any one of them would be refused alone.
struct Entry {
    std::string_view section, key, value;
};
bool write(const std::filesystem::path& file, const std::vector<Entry>& entries);

// What a write did, for a caller that tells it.
struct Written {
    // 0, or why nothing was written, an errno value: EILSEQ for an entry that would break the
    // file's lines, EISDIR or EINVAL for a name that is no regular file (not_regular tells what
    // it is), EACCES for a read-only file, EFBIG for one larger than kFileLimit or one the keys
    // would make larger (too_large), or the failure of the read or the replace.
    int error = 0;
    // With the keys the file would have been larger than kFileLimit: nothing was written.
    bool too_large = false;
    // The name was a symbolic link that leads out of the folder it lies in (link_target): the
    // file replaced the link, holding what the link led to (when that was a regular file the
    // reader takes) with the keys written, and what the link led to was left as it was. A link
    // to a file in its own folder stays a link, and that file is written.
    bool link_replaced = false;
    std::filesystem::path link_target;
};
Written write_entries(const std::filesystem::path& file, const std::vector<Entry>& entries);

// The bytes of a profile file as read and read_section take them: 0, or why there are none, an
// errno value: ENOENT when there is no file, EISDIR or EINVAL when the name is no regular file,
// EFBIG when the file is larger than kFileLimit.
int read_file(const std::filesystem::path& file, std::string& bytes);

// Every key of the first matching section with its value, in file order (first occurrence of
// each key). Lines beginning with ";" are comments.
std::vector<std::pair<std::string, std::string>> read_section(const std::filesystem::path& file,
                                                              std::string_view section);

// The section as read_section reads it from a file's bytes; nothing when the bytes hold no such
// section.
std::optional<std::vector<std::pair<std::string, std::string>>> section_of(std::string_view bytes,
                                                                           std::string_view section);

// The value of a key in a section read by read_section, by the rules of read: what read would
// give for the file the section came from.
std::string value(const std::vector<std::pair<std::string, std::string>>& section, std::string_view key,
                  std::string_view def, int size);

}  // namespace profile
