/*
 * Makes and checks salted Argon2id password hashes with libsodium, initialising the library before
 * each hash or check and answering with an empty text or false when that fails.
 */
#include "platform/PasswordHash.h"

#include <sodium.h>

#include <cstring>

namespace password_hash {
namespace {

bool ready() { return sodium_init() >= 0; }

}  // namespace

bool is_hash(std::string_view stored) {
    static constexpr std::string_view prefix = crypto_pwhash_argon2id_STRPREFIX;
    // The strict bound matters to verify, which copies the text into a buffer of
    // crypto_pwhash_STRBYTES characters: at least one zero byte is left to end the string.
    return stored.substr(0, prefix.size()) == prefix && stored.size() < crypto_pwhash_STRBYTES;
}

std::string make(std::string_view clear) {
    if (!ready()) return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, clear.data(), clear.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return std::string(out);
}

bool verify(std::string_view stored, std::string_view clear) {
    if (!ready() || !is_hash(stored)) return false;
    char buf[crypto_pwhash_STRBYTES] = {};
    std::memcpy(buf, stored.data(), stored.size());
    return crypto_pwhash_str_verify(buf, clear.data(), clear.size()) == 0;
}

void wipe(std::string& s) {
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

}  // namespace password_hash
