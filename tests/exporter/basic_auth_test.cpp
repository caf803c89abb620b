// SPDX-License-Identifier: Apache-2.0
#include "exporter/basic_auth.h"

#include <crypt.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;

// Packs three bytes into 24 bits and emits them as four 6-bit digits, with '=' for each byte the
// last group lacks. "a:b:c" is five bytes, so it gives one full group and one of two bytes, eight
// characters ending in a single '='.
std::string Base64(const std::string& text) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        // The cast to unsigned char matters for bytes above 0x7F, such as the UTF-8 ones in the
        // test password: where char is signed they would sign-extend, and bits >> 18 would index
        // past the 64 digits.
        uint32_t bits = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size()) bits |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size()) bits |= static_cast<unsigned char>(text[i + 2]);
        out += kDigits[bits >> 18];
        out += kDigits[(bits >> 12) & 63];
        out += i + 1 < text.size() ? kDigits[(bits >> 6) & 63] : '=';
        out += i + 2 < text.size() ? kDigits[bits & 63] : '=';
    }
    return out;
}

// The user and password are joined before encoding, so a colon in the user name would move the
// split; the tests put colons only in passwords.
std::string Basic(const std::string& user, const std::string& password) {
    return "Basic " + Base64(user + ":" + password);
}

// A bcrypt hash made here, at bcrypt's least cost so that the tests stay quick.
std::string Bcrypt(const std::string& password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed in, crypt_gensalt_rn takes the salt from the system, so two
    // hashes of one password differ. A failure here or in crypt_r gives an empty string.
    if (!crypt_gensalt_rn("$2b$", 4, nullptr, 0, setting, sizeof setting)) return "";
    crypt_data data{};
    // The hash points into data, so it has to be copied into the returned string before data goes
    // out of scope.
    const char* hash = crypt_r(password.c_str(), setting, &data);
    return hash ? hash : "";
}

// One BasicAuth object serves both rounds, so whatever the first round left in its memory is in
// force during the second.
TEST(BasicAuth, LetsInOnlyTheRightPasswordOfAKnownUser) {
    // The password holds non-ASCII bytes, spaces and a colon, so it passes only if the credentials
    // are split at the first colon and compared byte for byte.
    const std::string password = "correct horse \xE2\x9C\x93 : with colon";
    BasicAuth auth({{"prometheus", Bcrypt(password)}, {"grafana", Bcrypt("other")}});
    ASSERT_TRUE(auth.Enabled());
    struct Case {
        std::string header;
        AuthVerdict verdict;
    } cases[] = {
        {Basic("prometheus", password), AuthVerdict::kAllowed},
        {"bAsIc " + Base64("prometheus:" + password), AuthVerdict::kAllowed},
        {Basic("grafana", "other"), AuthVerdict::kAllowed},
        {Basic("prometheus", "other"), AuthVerdict::kDenied},  // another user's password
        {Basic("prometheus", password + " "), AuthVerdict::kDenied},
        {Basic("Prometheus", password), AuthVerdict::kDenied},
        {Basic("nobody", password), AuthVerdict::kDenied},
        {Basic("", ""), AuthVerdict::kDenied},
        {"", AuthVerdict::kDenied},
        {"Basic", AuthVerdict::kDenied},
        {"Basic " + Base64("prometheus"), AuthVerdict::kDenied},  // no colon
        {"Bearer " + Base64("prometheus:" + password), AuthVerdict::kDenied},
        {"Basic " + Base64("prometheus:" + password).substr(1), AuthVerdict::kDenied},
        {"Basic !!!!", AuthVerdict::kDenied},
        {Basic("prometheus", std::string("a\0b", 3)), AuthVerdict::kDenied},
    };
    // Twice: the second round answers the passwords that passed from memory, and must still
    // refuse every other.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
            EXPECT_EQ(auth.Check(c.header), c.verdict) << round << ": " << c.header;
}

// An empty user list turns the check off: the empty header that is denied when users exist is
// allowed here.
TEST(BasicAuth, WithoutUsersEveryoneMayRead) {
    BasicAuth auth({});
    EXPECT_FALSE(auth.Enabled());
    EXPECT_EQ(auth.Check(""), AuthVerdict::kAllowed);
}

// A check that waits until the test lets it end, so that one is known to be running.
struct HeldCheck {
    std::promise<void> started, release;
    // Built from release, so it must be declared after it; members are initialised in the order of
    // their declaration.
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<int> checks{0};
    // The returned function keeps a pointer to this object, so the HeldCheck must outlive the
    // BasicAuth that calls it. The test declares held before auth for that reason.
    PasswordCheck Check() {
        return [this](const std::string& password, const std::string& hash) {
            // The old value of the counter is compared, so 1 means the second call. Only that call
            // blocks; later ones run straight through, which also keeps started from being set
            // twice, as a promise would throw on that.
            if (checks++ == 1) {  // the first check is the one that makes a password known
                started.set_value();
                released.wait();
            }
            return BcryptMatches(password, hash);
        };
    }
};

TEST(BasicAuth, AFloodWaitsItsTurnAndAKnownPasswordPassesMeanwhile) {
    HeldCheck held;
    AuthLimits limits;
    // With a single slot, one held check is enough to fill it, and any further check gives up
    // after 50 ms.
    limits.concurrent_checks = 1;
    limits.check_wait = 50ms;
    BasicAuth auth({{"prometheus", Bcrypt("good")}}, limits, held.Check());
    ASSERT_EQ(auth.Check(Basic("prometheus", "good")), AuthVerdict::kAllowed);  // now known

    // The user "x" does not exist, yet the request must still run a hash check, or started would
    // never be set. Until release is set below, use EXPECT and not ASSERT: an early return would
    // destroy this future, whose destructor waits for the held check.
    auto wrong = std::async(std::launch::async, [&] { return auth.Check(Basic("x", "bad")); });
    held.started.get_future().wait();
    // The one check is taken: another unknown password is told to come back, the known one
    // passes without a check.
    EXPECT_EQ(auth.Check(Basic("prometheus", "guess")), AuthVerdict::kBusy);
    // An unknown user gets the same busy answer as a known one with a wrong password.
    EXPECT_EQ(auth.Check(Basic("nobody", "guess")), AuthVerdict::kBusy);
    EXPECT_EQ(auth.Check(Basic("prometheus", "good")), AuthVerdict::kAllowed);
    // Must come before wrong.get(), which would otherwise wait for good.
    held.release.set_value();
    EXPECT_EQ(wrong.get(), AuthVerdict::kDenied);
    // Two checks in all: the first good password and the held bad one. The busy answers and the
    // remembered password cost none.
    EXPECT_EQ(held.checks.load(), 2);
    // Free again.
    EXPECT_EQ(auth.Check(Basic("prometheus", "guess")), AuthVerdict::kDenied);
}

TEST(BasicAuth, APasswordIsKnownOnlyForAWhile) {
    std::atomic<int> checks{0};
    AuthLimits limits;
    // With nothing remembered for longer than zero seconds, each of the three requests has to run
    // its own check, hence the count of 3 below.
    limits.remember = 0s;
    BasicAuth auth({{"prometheus", Bcrypt("good")}}, limits,
                   [&](const std::string& password, const std::string& hash) {
                       ++checks;
                       return BcryptMatches(password, hash);
                   });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(auth.Check(Basic("prometheus", "good")), AuthVerdict::kAllowed);
    EXPECT_EQ(checks.load(), 3);
}

// "a:b:c" splits at the first colon into user "a" and password "b:c".
TEST(BasicAuth, DecodesOnlyWellFormedCredentials) {
    std::string user, password;
    ASSERT_TRUE(DecodeBasicCredentials("Basic " + Base64("a:b:c"), user, password));
    EXPECT_EQ(user, "a");
    EXPECT_EQ(password, "b:c");
    // In order: digits without their padding, padding before a digit, nothing after the scheme,
    // and no space between scheme and digits.
    for (const std::string bad : {"Basic YQ", "Basic YT=j", "Basic  ", "Basic@YTpi"})
        EXPECT_FALSE(DecodeBasicCredentials(bad, user, password)) << bad;
}

}  // namespace
}  // namespace prninfo::cli
