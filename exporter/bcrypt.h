// SPDX-License-Identifier: Apache-2.0
// bcrypt, the one password hash the web configuration takes: libxcrypt's, Debian's libcrypt on
// Linux and its bcrypt alone on Windows.
#ifndef PRNINFO_EXPORTER_BCRYPT_H
#define PRNINFO_EXPORTER_BCRYPT_H

#include <string>

namespace prninfo::cli {

// True when the hash's method, cost and salt are ones the check below takes.
bool BcryptTakes(const std::string& hash);

// Whether the password is the one the hash was made from, compared in constant time.
bool BcryptMatches(const std::string& password, const std::string& hash);

}  // namespace prninfo::cli

#endif
