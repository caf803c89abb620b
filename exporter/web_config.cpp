// SPDX-License-Identifier: Apache-2.0
#include "web_config.h"

#include <yaml-cpp/yaml.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "bcrypt.h"

namespace prninfo::cli {
namespace {

// Turns the YAML text of a web configuration into a WebConfig, or into a Failure whose message
// starts with the origin. LoadWebConfig reads a file and hands its text and folder to
// ParseWebConfig, which checks the top-level keys and passes each section to ParseTls or
// ParseUsers. The first problem ends the parse, so a caller gets either a whole configuration or
// none. Nothing is kept between calls; the tables here are constant and serve both to translate
// names and to list the accepted ones in messages.
const std::pair<const char*, ClientAuth> kClientAuthTypes[] = {
    {"NoClientCert", ClientAuth::kNone},
    {"RequestClientCert", ClientAuth::kRequest},
    {"RequireAnyClientCert", ClientAuth::kRequireAny},
    {"VerifyClientCertIfGiven", ClientAuth::kVerifyIfGiven},
    {"RequireAndVerifyClientCert", ClientAuth::kRequireAndVerify},
};

// The order of the rows only shapes the list shown in messages. Comparing two versions relies on
// the order of the TlsVersion enumerators, which must stay from oldest to newest.
const std::pair<const char*, TlsVersion> kTlsVersions[] = {
    {"TLS10", TlsVersion::k1_0},
    {"TLS11", TlsVersion::k1_1},
    {"TLS12", TlsVersion::k1_2},
    {"TLS13", TlsVersion::k1_3},
};

// Settings other exporters know that this one does not apply; refused by name rather than
// silently left out, since each of them narrows who may connect.
const std::set<std::string> kUnsupported = {"cipher_suites",
                                            "curve_preferences",
                                            "prefer_server_cipher_suites",
                                            "client_allowed_sans",
                                            "cert",
                                            "key",
                                            "http_server_config",
                                            "rate_limit"};

// htpasswd's own bound: a check of 17 already takes seconds on a till's CPU.
constexpr int kMostBcryptCost = 17;

// Exact, case-sensitive match: "TLS12" gives k1_2, while "tls12" or "TLS1.2" gives nullopt, which
// the callers turn into a Failure. N is deduced from the array, so a new row needs no count
// changed.
template <typename Value, size_t N>
std::optional<Value> Lookup(const std::pair<const char*, Value> (&table)[N],
                            const std::string& name) {
    for (const auto& [text, value] : table)
        if (name == text) return value;
    return std::nullopt;
}

// Built from the same table that Lookup searches, so a message cannot lag behind what is accepted:
// kTlsVersions gives "TLS10, TLS11, TLS12, TLS13".
template <typename Value, size_t N>
std::string Names(const std::pair<const char*, Value> (&table)[N]) {
    std::string names;
    for (const auto& entry : table) names += (names.empty() ? "" : ", ") + std::string(entry.first);
    return names;
}

// By the system's rules: on Windows "C:\certs\server.crt" is absolute and a backslash separates.
std::string InFolder(const std::string& folder, const std::string& path) {
    // An unset path has to stay empty. Joined to the folder it would become the folder itself, and
    // an absent client_ca_file would look like one that was given.
    if (path.empty() || folder.empty()) return path;
    // The join drops the folder when the path is absolute: with folder "/etc/prninfo", "tls/a.crt"
    // becomes "/etc/prninfo/tls/a.crt" and "/srv/a.crt" stays as it is.
    return (std::filesystem::path(folder) / path).string();
}

// Gives the text as written, with no conversion, so a number passes here and is left to the
// caller's own tests. A key with nothing after it is null, not a scalar, and fails; a quoted empty
// text passes.
Result<std::string> Scalar(const YAML::Node& node, const std::string& where) {
    if (!node.IsScalar()) return Failure{where + " must be a text"};
    return node.Scalar();
}

// Runs before any value of the mapping is read, so that a misspelt key stops the load instead of
// leaving a setting at its default. Null is not a mapping either: where a null section is allowed,
// the caller has to test for it first.
Result<void> CheckKeys(const YAML::Node& map, const std::string& where,
                       const std::set<std::string>& known) {
    if (!map.IsMap()) return Failure{where + " must be a mapping"};
    for (const auto& entry : map) {
        if (!entry.first.IsScalar()) return Failure{where + ": a key must be a text"};
        const std::string key = entry.first.Scalar();
        if (known.count(key)) continue;
        // The set is shared by both levels, so "cipher_suites" is called unsupported at the top of
        // the file as well as inside tls_server_config.
        if (kUnsupported.count(key))
            return Failure{where + ": \"" + key + "\" is not supported by this exporter"};
        return Failure{where + ": unknown key \"" + key + "\""};
    }
    return {};
}

// Collects the six settings as texts first and then checks them in an order that matters: the
// client_auth_type before the rules about the CA file, and min_version before max_version, which
// is compared with it.
Result<TlsServerConfig> ParseTls(const YAML::Node& node, const std::string& origin,
                                 const std::string& folder) {
    const std::string where = origin + ": tls_server_config";
    Result<void> keys = CheckKeys(node, where,
                                  {"cert_file", "key_file", "client_auth_type", "client_ca_file",
                                   "min_version", "max_version"});
    if (!keys) return keys.TakeFailure();
    TlsServerConfig tls;
    // An absent key leaves the target as it was, which is empty here, so absent and empty are
    // treated alike below: missing for cert_file, the default for min_version.
    auto text = [&](const char* key, std::string& into) -> Result<void> {
        if (!node[key]) return {};
        Result<std::string> value = Scalar(node[key], where + "." + key);
        if (!value) return value.TakeFailure();
        into = *value;
        return {};
    };
    std::string auth, min_version, max_version;
    // The pairs are copied into the list, so they carry pointers; the texts read land in tls and
    // in the three locals, not in the copies.
    for (auto [key, into] : {std::pair{"cert_file", &tls.cert_file},
                             {"key_file", &tls.key_file},
                             {"client_ca_file", &tls.client_ca_file},
                             {"client_auth_type", &auth},
                             {"min_version", &min_version},
                             {"max_version", &max_version}}) {
        Result<void> read = text(key, *into);
        if (!read) return read.TakeFailure();
    }
    // Both files are required once the section is a mapping: an empty one, {}, fails here, while a
    // section left null never reaches this function.
    if (tls.cert_file.empty()) return Failure{where + ": missing cert_file"};
    if (tls.key_file.empty()) return Failure{where + ": missing key_file"};
    if (!auth.empty()) {
        auto type = Lookup(kClientAuthTypes, auth);
        if (!type)
            return Failure{where + ".client_auth_type: \"" + auth + "\" is not one of " +
                           Names(kClientAuthTypes)};
        tls.client_auth = *type;
    }
    // Worked out before a lone CA file can raise client_auth, so when this is true the type was
    // written in the file and the message below has a name to show.
    const bool verifies = tls.client_auth == ClientAuth::kVerifyIfGiven ||
                          tls.client_auth == ClientAuth::kRequireAndVerify;
    if (verifies && tls.client_ca_file.empty())
        return Failure{where + ": client_auth_type " + auth + " needs client_ca_file"};
    // A CA file alone means its certificates are to be checked: the safe reading.
    if (tls.client_auth == ClientAuth::kNone && !tls.client_ca_file.empty())
        tls.client_auth = ClientAuth::kRequireAndVerify;
    if (!min_version.empty()) {
        auto version = Lookup(kTlsVersions, min_version);
        if (!version)
            return Failure{where + ".min_version: \"" + min_version + "\" is not one of " +
                           Names(kTlsVersions)};
        tls.min_version = *version;
    }
    if (!max_version.empty()) {
        auto version = Lookup(kTlsVersions, max_version);
        if (!version)
            return Failure{where + ".max_version: \"" + max_version + "\" is not one of " +
                           Names(kTlsVersions)};
        // Compared with the default k1_2 when no min_version was given: max_version TLS11 alone is
        // refused, and passes together with min_version TLS10. Equal versions are allowed and pin
        // a single one.
        if (*version < tls.min_version)
            return Failure{where + ": max_version is below min_version"};
        tls.max_version = *version;
    }
    // Joined last, so the tests above and their messages deal with the texts as the file gave
    // them.
    tls.cert_file = InFolder(folder, tls.cert_file);
    tls.key_file = InFolder(folder, tls.key_file);
    tls.client_ca_file = InFolder(folder, tls.client_ca_file);
    return tls;
}

Result<std::map<std::string, std::string>> ParseUsers(const YAML::Node& node,
                                                      const std::string& origin) {
    const std::string where = origin + ": basic_auth_users";
    // The key with nothing under it counts as no users, the same as leaving it out.
    if (node.IsNull()) return std::map<std::string, std::string>{};
    if (!node.IsMap()) return Failure{where + " must be a mapping of user names to hashes"};
    std::map<std::string, std::string> users;
    for (const auto& entry : node) {
        if (!entry.first.IsScalar() || entry.first.Scalar().empty())
            return Failure{where + ": a user name must be a text"};
        const std::string user = entry.first.Scalar();
        // A colon cannot be sent in a basic authentication user name.
        if (user.find(':') != std::string::npos)
            return Failure{where + ": user name \"" + user + "\" holds a colon"};
        // A hash cut short or with a "$..." eaten by a shell looks like one and is not.
        if (entry.second.IsScalar() && entry.second.Scalar().compare(0, 2, "$2") == 0 &&
            !IsBcryptHash(entry.second.Scalar()))
            return Failure{where + ": user \"" + user +
                           "\": not a whole bcrypt hash, which is 60 characters ($2y$, two "
                           "digits of cost, $, 53 of salt and hash); was part of it cut off or "
                           "taken by a shell as a $variable?"};
        // Catches what the test above lets by: a value that is not a text, a plain password, or a
        // hash of another scheme that does not start with "$2".
        if (!entry.second.IsScalar() || !IsBcryptHash(entry.second.Scalar()))
            return Failure{where + ": user \"" + user +
                           "\": the password must be given as a bcrypt hash ($2y$...)"};
        // Each step of cost doubles a check's CPU, and checks run one at a time: past the bound
        // a single wrong guess holds the check for many seconds, at the top of the scale days.
        const int cost = std::stoi(entry.second.Scalar().substr(4, 2));
        // IsBcryptHash has already made sure that characters 4 and 5 are digits, so stoi cannot
        // throw: "$2y$10$..." gives 10. It accepts costs up to 31, so 18 to 31 are turned away
        // only here.
        if (cost > kMostBcryptCost)
            return Failure{where + ": user \"" + user + "\": the hash's cost " +
                           std::to_string(cost) + " is above " + std::to_string(kMostBcryptCost) +
                           ", the most htpasswd makes; each step doubles the CPU a password "
                           "check takes, so every login would take many seconds: make it again "
                           "with a cost of 10 to 12 (htpasswd -nBC 10 NAME)"};
        // emplace keeps the entry already there and reports false, so two hashes for one name are
        // refused instead of one being picked silently.
        if (!users.emplace(user, entry.second.Scalar()).second)
            return Failure{where + ": user \"" + user + "\" is listed twice"};
    }
    return users;
}

}  // namespace

bool IsBcryptHash(const std::string& hash) {
    // $2b$NN$ then 22 characters of salt and 31 of hash.
    if (hash.size() != 60 || hash.compare(0, 2, "$2") != 0 || hash[3] != '$' || hash[6] != '$')
        return false;
    // Position 2 is the variant letter; the length test above makes the fixed positions used here
    // valid.
    if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') return false;
    if (!std::isdigit(static_cast<unsigned char>(hash[4])) ||
        !std::isdigit(static_cast<unsigned char>(hash[5])))
        return false;
    const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
    // The range bcrypt itself defines, both ends included. The tighter bound for this exporter is
    // ParseUsers' business, so a hash of cost 20 is still a bcrypt hash here.
    if (cost < 4 || cost > 31) return false;
    // Positions 7 to 59 are the 53 characters of salt and hash, in bcrypt's own base64 alphabet,
    // which has '.' and '/' but no '+' or '='.
    for (size_t i = 7; i < hash.size(); ++i) {
        const char c = hash[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '/') return false;
    }
    // Asked last, when the layout is known to be right; its answer decides.
    return BcryptTakes(hash);
}

Result<WebConfig> ParseWebConfig(const std::string& text, const std::string& origin,
                                 const std::string& folder) {
    YAML::Node document;
    // yaml-cpp reports malformed text by throwing; callers of this function get a Failure instead.
    try {
        document = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        return Failure{origin + ": not valid YAML: " + e.what()};
    }
    WebConfig config;
    // An empty text, or one of comments only, loads as null and gives the defaults: plain HTTP and
    // no login.
    if (document.IsNull()) return config;
    Result<void> keys = CheckKeys(document, origin, {"tls_server_config", "basic_auth_users"});
    if (!keys) return keys.TakeFailure();
    // Reading nodes can throw as well, so the sections are parsed under a second handler that does
    // not blame the YAML syntax.
    try {
        // A section left null counts as absent. Without this test ParseTls would refuse it as not
        // being a mapping.
        if (document["tls_server_config"] && !document["tls_server_config"].IsNull()) {
            Result<TlsServerConfig> tls = ParseTls(document["tls_server_config"], origin, folder);
            if (!tls) return tls.TakeFailure();
            config.tls = std::move(tls).Value();
        }
        if (document["basic_auth_users"]) {
            auto users = ParseUsers(document["basic_auth_users"], origin);
            if (!users) return users.TakeFailure();
            config.basic_auth = std::move(users).Value();
        }
    } catch (const YAML::Exception& e) {
        return Failure{origin + ": " + e.what()};
    }
    return config;
}

// The path doubles as the origin, so messages start with the file's name. An empty file is not an
// error: its empty text parses to the defaults.
Result<WebConfig> LoadWebConfig(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Failure{path + ": cannot be read"};
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return Failure{path + ": cannot be read"};
    // A bare "web.yml" has an empty parent, replaced below by ".", so its relative paths start
    // from the working directory; "/etc/prninfo/web.yml" gives "/etc/prninfo".
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return ParseWebConfig(text.str(), path, folder.empty() ? "." : folder);
}

}  // namespace prninfo::cli
