// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "shipped_library.h"

namespace {

HMODULE Module(void* module) {
    return static_cast<HMODULE>(module);
}

// void (*)() is the one function type GCC lets any other be cast through without a warning.
ExportAddress Address(FARPROC proc) {
    return reinterpret_cast<ExportAddress>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

ShippedLibrary::~ShippedLibrary() {
    if (m_module != nullptr) FreeLibrary(Module(m_module));
}

bool ShippedLibrary::Open(const char* path) {
    m_module = LoadLibraryA(path);
    return m_module != nullptr;
}

ExportAddress ShippedLibrary::Find(uint16_t ordinal, const char*) const {
    return FindByOrdinal(ordinal);
}

ExportAddress ShippedLibrary::FindByName(const char* name) const {
    return Address(GetProcAddress(Module(m_module), name));
}

ExportAddress ShippedLibrary::FindByOrdinal(uint16_t ordinal) const {
    return Address(GetProcAddress(Module(m_module), MAKEINTRESOURCEA(ordinal)));
}

bool ShippedLibrary::HasOrdinals() {
    return true;
}
