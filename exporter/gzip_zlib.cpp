// SPDX-License-Identifier: Apache-2.0
#include <zlib.h>

#include "gzip_body.h"

namespace prninfo::cli {

std::optional<std::string> Gzip(const std::string& bytes) {
    // Keeps the sizes within zlib's uInt counters.
    if (bytes.size() > (1u << 30)) return std::nullopt;
    z_stream stream{};
    // 16 more window bits: the gzip header and trailer around the deflate data.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound() gives room for the worst case, so a single deflate() call can finish.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    // zlib only reads the input; the cast is for its non-const pointer.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes really written.
    out.resize(stream.total_out);
    // Frees zlib's state before either return below.
    deflateEnd(&stream);
    if (done != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace prninfo::cli
