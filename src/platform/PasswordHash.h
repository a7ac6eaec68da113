#pragma once
#include <string>
#include <string_view>

// Salted slow password hashes (Argon2id) in the text form that keeps salt and cost with the hash.
namespace password_hash {

// True when the text is a stored hash rather than a password in the clear.
bool is_hash(std::string_view stored);
// The hash of a password; empty when hashing failed (no memory).
std::string make(std::string_view clear);
// True when the password matches the stored hash.
bool verify(std::string_view stored, std::string_view clear);
// Overwrites a text that held a password, so it does not linger in memory.
void wipe(std::string& s);

}  // namespace password_hash
