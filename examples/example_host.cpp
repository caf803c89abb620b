// A host that uses the library only through its public header, over an in-memory printer.
#include <cstdio>

#include "prninfo.h"

int main() {
    PrnInfoHandle handle = Initialize(nullptr);
    std::printf("Initialize over no port: %s\n", handle ? "handle" : "null");
    uint32_t value = 0;
    std::printf("GetLineFeedCounter: %d\n", GetLineFeedCounter(handle, &value));
    Finalize(&handle);
    return 0;
}
