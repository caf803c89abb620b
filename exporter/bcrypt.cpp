// SPDX-License-Identifier: Apache-2.0
#include "bcrypt.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <new>

namespace prninfo::cli {

bool BcryptTakes(const std::string& hash) {
    const int verdict = crypt_checksalt(hash.c_str());
    return verdict == CRYPT_SALT_OK || verdict == CRYPT_SALT_METHOD_LEGACY ||
           verdict == CRYPT_SALT_TOO_CHEAP;
}

// crypt_r with the stored hash as its setting gives the hash back when the password is the one.
bool BcryptMatches(const std::string& password, const std::string& hash) {
    // crypt_data is 32 KiB: not for a worker's stack.
    std::unique_ptr<crypt_data> data(new (std::nothrow) crypt_data);
    if (!data) return false;
    std::memset(data.get(), 0, sizeof *data);
    const char* computed = crypt_r(password.c_str(), hash.c_str(), data.get());
    const size_t length = computed ? std::strlen(computed) : 0;
    const bool matches =
        length == hash.size() && length > 0 && CRYPTO_memcmp(computed, hash.data(), length) == 0;
    OPENSSL_cleanse(data.get(), sizeof *data);
    return matches;
}

}  // namespace prninfo::cli
