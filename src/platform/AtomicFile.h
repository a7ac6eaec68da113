#pragma once
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

// Whole-file reads and crash-safe whole-file writes. Results are 0 or an errno value.

// Reads the whole file into out; EFBIG when it is larger than limit bytes.
int read_whole_file(const std::filesystem::path& path, std::string& out,
                    size_t limit = std::numeric_limits<size_t>::max());

// Writes the bytes to a temporary file in the same directory, flushes it to disk and renames it
// over path, so that a crash leaves either the old file or the new one, never a torn one.
int write_file_atomically(const std::filesystem::path& path, std::string_view bytes);
