// SPDX-License-Identifier: Apache-2.0
#include "exporter/web_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

using testing::HasSubstr;
using testing::Not;

// A hash libcrypt accepts, of no password anyone uses: only its shape matters here.
const std::string kHash = "$2y$10$9Ia0ZLNDx5tqKRSCTRnOYu7bzKHRSxn1ceJKRbbnqrSWWXlNcvq8S";

TEST(WebConfig, ReadsTlsAndUsers) {
    // One user is written bare and the other with name and hash in quotes, since YAML allows both
    // and both must give the same text.
    const Result<WebConfig> config = ParseWebConfig(
        "tls_server_config:\n"
        "  cert_file: server.crt\n"
        "  key_file: /etc/keys/server.key\n"
        "  client_auth_type: VerifyClientCertIfGiven\n"
        "  client_ca_file: ca.crt\n"
        "  min_version: TLS13\n"
        "basic_auth_users:\n"
        "  prometheus: " +
            kHash + "\n  'grafana': \"" + kHash + "\"\n",
        "web.yml", "/etc/prninfo");
    ASSERT_TRUE(config) << config.Error();
    // The TLS section is optional, so its presence is settled before the checks below reach into
    // it.
    ASSERT_TRUE(config->tls);
    // Relative paths from the file's folder, absolute ones as they are.
    EXPECT_EQ(config->tls->cert_file, "/etc/prninfo/server.crt");
    EXPECT_EQ(config->tls->key_file, "/etc/keys/server.key");
    EXPECT_EQ(config->tls->client_ca_file, "/etc/prninfo/ca.crt");
    // A client_auth_type that is written out wins over what a CA file alone would mean, which is
    // kRequireAndVerify.
    EXPECT_EQ(config->tls->client_auth, ClientAuth::kVerifyIfGiven);
    EXPECT_EQ(config->tls->min_version, TlsVersion::k1_3);
    // The whole map is compared, so a user too many fails as surely as a missing one.
    EXPECT_EQ(config->basic_auth,
              (std::map<std::string, std::string>{{"grafana", kHash}, {"prometheus", kHash}}));
}

// An empty text and a users key without a value are no errors: both parse to no TLS and no users.
// The test creates none of the certificate files it names, so a parse that opened them would fail
// here.
TEST(WebConfig, EmptyOrPartialFilesMeanLess) {
    struct Case {
        const char* text;
        bool tls;
        size_t users;
    } cases[] = {
        {"", false, 0},
        {"basic_auth_users:\n", false, 0},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n", true, 0},
    };
    for (const Case& c : cases) {
        const Result<WebConfig> config = ParseWebConfig(c.text, "web.yml", ".");
        ASSERT_TRUE(config) << c.text << ": " << config.Error();
        EXPECT_EQ(config->tls.has_value(), c.tls) << c.text;
        EXPECT_EQ(config->basic_auth.size(), c.users) << c.text;
    }
    // A CA file alone has its certificates checked, never merely asked for.
    const Result<WebConfig> ca_only = ParseWebConfig(
        "tls_server_config: {cert_file: a, key_file: b, client_ca_file: c}", "web.yml", ".");
    ASSERT_TRUE(ca_only) << ca_only.Error();
    EXPECT_EQ(ca_only->tls->client_auth, ClientAuth::kRequireAndVerify);
}

// Each text has a fault of its own, and the message must name that fault, not just refuse. In the
// last one the new prefix is seven characters long like the one it replaces, so the hash keeps its
// 60 characters and only the cost of 18 can be the reason.
TEST(WebConfig, RefusesWhatWouldLeaveItOpenOrUnclear) {
    struct Case {
        std::string text;
        const char* says;
    } cases[] = {
        {"tls_server_config: [", "not valid YAML"},
        {"- a\n- b\n", "must be a mapping"},
        {"tls_server_config:\n  key_file: k\n", "missing cert_file"},
        {"tls_server_config:\n  cert_file: c\n", "missing key_file"},
        {"tls_server_config: {cert_file: c, key_file: k, client_auth_type: Maybe}",
         "\"Maybe\" is not one of NoClientCert"},
        {"tls_server_config: {cert_file: c, key_file: k, client_auth_type: "
         "RequireAndVerifyClientCert}",
         "needs client_ca_file"},
        {"tls_server_config: {cert_file: c, key_file: k, min_version: SSL3}", "\"SSL3\""},
        {"tls_server_config: {cert_file: c, key_file: k, min_version: TLS13, max_version: "
         "TLS12}",
         "max_version is below min_version"},
        {"tls_server_config: {cert_file: c, key_file: k, cipher_suites: [a]}",
         "\"cipher_suites\" is not supported"},
        {"tls_server_config: {cert_file: [c], key_file: k}", "cert_file must be a text"},
        {"tls_config: {}", "unknown key \"tls_config\""},
        {"basic_auth_users: [alice]", "mapping of user names"},
        {"basic_auth_users:\n  alice: hunter2\n", "user \"alice\": the password must be"},
        {"basic_auth_users:\n  alice: $1$abc$def\n", "bcrypt hash"},
        {"basic_auth_users:\n  alice: " + kHash.substr(0, 59) + "\n", "not a whole bcrypt hash"},
        {"basic_auth_users:\n  alice: $2y$10\n", "not a whole bcrypt hash"},
        {"basic_auth_users:\n  'a:b': " + kHash + "\n", "holds a colon"},
        {"basic_auth_users:\n  alice: $2y$18$" + kHash.substr(7) + "\n",
         "user \"alice\": the hash's cost 18 is above 17"},
    };
    for (const Case& c : cases) {
        const Result<WebConfig> config = ParseWebConfig(c.text, "web.yml", ".");
        ASSERT_FALSE(config) << c.text;
        EXPECT_THAT(config.Error(), HasSubstr(c.says)) << c.text;
        // The message also carries the file name passed to the parser, so that whoever reads it
        // knows which file to mend.
        EXPECT_THAT(config.Error(), HasSubstr("web.yml")) << c.text;
        // What stands where a hash belongs is never repeated back.
        EXPECT_THAT(config.Error(), Not(HasSubstr("hunter2")));
    }
}

// The variants put another prefix before the 53 characters that follow the cost in kHash. They are
// hashes of no known password, yet count as bcrypt, because nothing but prefix, cost, length and
// characters is looked at. Cutting to 59 tests the length; adding an exclamation mark makes it 60
// again, so only the check of the characters can refuse it.
TEST(WebConfig, KnowsABcryptHashByItsShape) {
    struct Case {
        std::string hash;
        bool bcrypt;
    } cases[] = {
        {kHash, true},
        {"$2b$04$" + kHash.substr(7), true},
        {"$2a$10$" + kHash.substr(7), true},
        {"$2x$10$" + kHash.substr(7), false},  // the old broken variant
        {"$2y$03$" + kHash.substr(7), false},  // below bcrypt's least cost
        {"$2y$32$" + kHash.substr(7), false},
        {kHash.substr(0, 59), false},
        {kHash.substr(0, 59) + "!", false},
        {"$6$salt$hash", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsBcryptHash(c.hash), c.bcrypt) << c.hash;
}

// A file that cannot be read must be an error and not count as empty, because an empty text parses
// to a config without TLS or logins.
TEST(WebConfig, LoadNamesAFileItCannotRead) {
    const Result<WebConfig> config = LoadWebConfig("/nonexistent/web.yml");
    ASSERT_FALSE(config);
    EXPECT_THAT(config.Error(), HasSubstr("/nonexistent/web.yml: cannot be read"));
}

}  // namespace
}  // namespace prninfo::cli
