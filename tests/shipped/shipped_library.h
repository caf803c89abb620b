// SPDX-License-Identifier: Apache-2.0
// The shipped library opened the way a host opens it at run time, without an import library:
// exports are found by ordinal on Windows and by name elsewhere.
#ifndef PRNINFO_SHIPPED_LIBRARY_H
#define PRNINFO_SHIPPED_LIBRARY_H

#include <cstdint>

using ExportAddress = void (*)();

class ShippedLibrary {
public:
    ShippedLibrary() = default;
    ShippedLibrary(const ShippedLibrary&) = delete;
    ShippedLibrary& operator=(const ShippedLibrary&) = delete;
    ~ShippedLibrary();

    bool Open(const char* path);
    // What a host of this platform uses: the ordinal on Windows, the name elsewhere.
    ExportAddress Find(uint16_t ordinal, const char* name) const;
    ExportAddress FindByName(const char* name) const;
    // Null where exports have no ordinals.
    ExportAddress FindByOrdinal(uint16_t ordinal) const;
    static bool HasOrdinals();

    template <typename Function>
    Function As(uint16_t ordinal, const char* name) const {
        return reinterpret_cast<Function>(Find(ordinal, name));
    }

private:
    void* m_module = nullptr;
};

#endif
