#pragma once
#include <filesystem>
#include <string>

#include "platform/DirectoryLock.h"

// Why the program does not start on its program directory, as the lock of it came out or
// because its event log could not be opened at its path, with what to do about it; empty when
// the directory is the program's.
std::string directory_refusal(const DirectoryLock& lock, DirectoryLock::Result result,
                              const std::filesystem::path& program_dir);
