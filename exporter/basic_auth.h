// SPDX-License-Identifier: Apache-2.0
// Basic authentication against bcrypt hashes. A bcrypt check costs tens to hundreds of
// milliseconds of CPU on purpose, so a flood of wrong passwords could take the exporter's CPU:
// checks run a bounded number at a time, a request that finds no free check within a short wait
// is told to come back, and a password that passed is remembered for a while (as a digest), so
// that a scraper's every request does not pay the cost again.
#ifndef PRNINFO_EXPORTER_BASIC_AUTH_H
#define PRNINFO_EXPORTER_BASIC_AUTH_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "bcrypt.h"

namespace prninfo::cli {

struct AuthLimits {
    size_t concurrent_checks = 1;               // bcrypt checks at once
    std::chrono::milliseconds check_wait{500};  // for a free check, then kBusy
    std::chrono::seconds remember{300};         // how long a password that passed is known
};

enum class AuthVerdict {
    kAllowed,
    kDenied,  // no or malformed credentials, unknown user, wrong password: 401
    kBusy,    // every check was taken for the whole wait: 503, try again
};

// Whether a password is the one a hash was made from; the exporter's is BcryptMatches.
using PasswordCheck = std::function<bool(const std::string& password, const std::string& hash)>;

class BasicAuth {
public:
    // users: name -> bcrypt hash (checked by the web configuration's parser). No users: every
    // request is allowed.
    explicit BasicAuth(std::map<std::string, std::string> users, AuthLimits limits = {},
                       PasswordCheck check = BcryptMatches);
    BasicAuth(const BasicAuth&) = delete;
    BasicAuth& operator=(const BasicAuth&) = delete;

    bool Enabled() const { return !users_.empty(); }
    // The value of a request's Authorization header ("" when it had none). Thread-safe.
    AuthVerdict Check(const std::string& authorization);

private:
    struct Remembered {
        std::string digest;  // of the password with the user's hash
        std::chrono::steady_clock::time_point until;
    };
    bool Known(const std::string& user, const std::string& digest);
    void Remember(const std::string& user, const std::string& digest);
    bool TakeCheck();
    void GiveCheck();

    const std::map<std::string, std::string> users_;
    const AuthLimits limits_;
    const PasswordCheck check_;
    std::mutex mutex_;
    std::condition_variable freed_;
    size_t checks_running_ = 0;
    std::map<std::string, Remembered> remembered_;
};

// The "user:password" of a Basic Authorization header value, or nothing when it is not one.
bool DecodeBasicCredentials(const std::string& authorization, std::string& user,
                            std::string& password);

}  // namespace prninfo::cli

#endif
