// SPDX-License-Identifier: Apache-2.0
#include "basic_auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "bcrypt.h"

namespace prninfo::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The six-bit value of a Base64 character, or -1 for anything else. '=' gives -1 too, which is how
// padding anywhere but at the end is refused.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict: a length that is a multiple of four, padding only at the end.
bool DecodeBase64(const std::string& text, std::string& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    size_t padding = 0;
    // The length is at least four here, so the second-last character exists.
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    uint32_t bits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool pad = i >= text.size() - padding;
        // Padding counts as zero bits, so the last group still yields three bytes.
        const int value = pad ? 0 : Base64Value(text[i]);
        if (value < 0) return false;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (i % 4 == 3) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
        }
    }
    // Removes the bytes that came from padding: "TQ==" decodes to 'M' and two zero bytes, and
    // dropping two leaves "M".
    out.resize(out.size() - padding);
    return true;
}

// SHA-256 over the password, a zero byte and the hash. Decoded passwords contain no zero byte, so
// the separator keeps different pairs from giving the same input.
std::string Digest(const std::string& password, const std::string& hash) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string input = password + '\0' + hash;
    // An empty digest means failure: Remember does not store it and SameSecret does not match it,
    // so the request falls back to the full check.
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return "";
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Two empty strings do not count as equal. The comparison takes the same time wherever the first
// difference lies; only a difference in length ends it early.
bool SameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool DecodeBasicCredentials(const std::string& authorization, std::string& user,
                            std::string& password) {
    const size_t space = authorization.find(' ');
    if (space == std::string::npos) return false;
    std::string scheme = authorization.substr(0, space);
    // Scheme names are case-insensitive in HTTP. The cast is needed because tolower is undefined
    // for negative char values.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "basic") return false;
    const size_t start = authorization.find_first_not_of(' ', space);
    if (start == std::string::npos) return false;
    std::string decoded;
    if (!DecodeBase64(authorization.substr(start), decoded)) return false;
    // Splits at the first colon, so a password may contain colons: "user:a:b" gives the password
    // "a:b".
    const size_t colon = decoded.find(':');
    if (colon == std::string::npos) return false;
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
    // crypt_r reads a C string and would stop at a zero byte, accepting anything after a correct
    // password. The outputs are already set at this point, so a caller must ignore them on false.
    return password.find('\0') == std::string::npos;
}

BasicAuth::BasicAuth(std::map<std::string, std::string> users, AuthLimits limits,
                     PasswordCheck check)
    : users_(std::move(users)), limits_(limits), check_(std::move(check)) {}

// Tries the remembered digest first and takes one of the limited check slots only when that fails.
// The mutex is held inside the helpers but not during the check itself, so other requests can
// still be answered from memory meanwhile.
AuthVerdict BasicAuth::Check(const std::string& authorization) {
    if (!Enabled()) return AuthVerdict::kAllowed;
    std::string user, password;
    if (!DecodeBasicCredentials(authorization, user, password)) return AuthVerdict::kDenied;
    auto found = users_.find(user);
    // An unknown user costs a check all the same, against some hash, so that the time taken
    // does not tell which users exist.
    const std::string& hash = found != users_.end() ? found->second : users_.begin()->second;
    const std::string digest = Digest(password, hash);
    if (found != users_.end() && Known(user, digest)) return AuthVerdict::kAllowed;
    if (!TakeCheck()) return AuthVerdict::kBusy;
    bool matches = false;
    // An exception counts as a mismatch and must not skip GiveCheck: a slot that was not returned
    // would be lost, and with a limit of one each later check would end in kBusy.
    try {
        matches = check_(password, hash);
    } catch (...) {
        matches = false;
    }
    GiveCheck();
    OPENSSL_cleanse(password.data(), password.size());
    // An unknown user is denied even if the password happens to match the borrowed hash.
    if (!matches || found == users_.end()) return AuthVerdict::kDenied;
    Remember(user, digest);
    return AuthVerdict::kAllowed;
}

bool BasicAuth::Known(const std::string& user, const std::string& digest) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = remembered_.find(user);
    if (entry == remembered_.end()) return false;
    // The time limit runs from the full check and is not extended by use, so the password is
    // checked again once it has passed.
    if (Clock::now() >= entry->second.until) {
        remembered_.erase(entry);
        return false;
    }
    return SameSecret(entry->second.digest, digest);
}

void BasicAuth::Remember(const std::string& user, const std::string& digest) {
    // A remember time of zero or less switches remembering off.
    if (digest.empty() || limits_.remember.count() <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // One entry a configured user at most: the map cannot grow past the file's users.
    remembered_[user] = {digest, Clock::now() + limits_.remember};
}

bool BasicAuth::TakeCheck() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting releases the mutex, which lets GiveCheck return a slot, and the condition is tested
    // again after every wake-up.
    const bool free = freed_.wait_for(lock, limits_.check_wait, [this] {
        // A configured limit of zero is treated as one, since otherwise no check could start.
        return checks_running_ < std::max<size_t>(1, limits_.concurrent_checks);
    });
    if (!free) return false;
    ++checks_running_;
    return true;
}

// Call exactly once for each TakeCheck that returned true; the count is unsigned and would wrap
// below zero. One slot is freed, so one waiter is woken.
void BasicAuth::GiveCheck() {
    std::lock_guard<std::mutex> lock(mutex_);
    --checks_running_;
    freed_.notify_one();
}

}  // namespace prninfo::cli
