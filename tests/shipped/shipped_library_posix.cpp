// SPDX-License-Identifier: Apache-2.0
#include <dlfcn.h>

#include "shipped_library.h"

// Closing the module makes the addresses from the Find methods unusable, so this object must
// outlive every call through them.
ShippedLibrary::~ShippedLibrary() {
    if (m_module != nullptr) dlclose(m_module);
}

bool ShippedLibrary::Open(const char* path) {
    // RTLD_NOW makes an unresolved function symbol fail here rather than at its first call.
    m_module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return m_module != nullptr;
}

ExportAddress ShippedLibrary::Find(uint16_t, const char* name) const {
    return FindByName(name);
}

ExportAddress ShippedLibrary::FindByName(const char* name) const {
    return reinterpret_cast<ExportAddress>(dlsym(m_module, name));
}

ExportAddress ShippedLibrary::FindByOrdinal(uint16_t) const {
    return nullptr;
}

bool ShippedLibrary::HasOrdinals() {
    return false;
}
