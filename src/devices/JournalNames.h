#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a record of the journal beside the machine status image names the job's files.
namespace journal_names {

// The name a record gives a file when it is one of the job's own (its socket counter file or its
// job status file, own_names, empty for none): that name, or, in an older record (by_path), an
// absolute path that ends in it. Anything else, and a name that would lead to another directory
// (".", "..", a separator, a drive), is nothing. Dots inside a name are the name's own: a
// package "44.txt" has the counter file "044..sts".
std::optional<std::string> own_name(std::string_view name, bool by_path, const std::vector<std::string>& own_names);

// The job that a record of another job of the package belongs to, by the name the record gives
// that job's status file ("<order>.STX", a name of one file, taken as own_name takes it): its
// order. Nothing for one of own_names or any other name.
std::optional<std::string> other_job(std::string_view name, bool by_path, const std::vector<std::string>& own_names);

}  // namespace journal_names
