// SPDX-License-Identifier: Apache-2.0
#include "exporter/gzip_body.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace prninfo::cli {
namespace {

// The coding's name is compared without regard to case and as a whole word, so "gzipped" does not
// count. A weight of zero refuses gzip however many decimals it is written with.
TEST(GzipBody, TakesGzipOnlyWhereTheClientAcceptsIt) {
    struct Case {
        const char* accept;
        bool gzip;
    } cases[] = {
        {"gzip", true},
        {"GZip", true},
        {"deflate, gzip;q=0.8", true},
        {"gzip; q=1.0, identity; q=0.5", true},
        {"x-gzip", true},
        {"gzip;q=0", false},
        {"gzip;q=0.000", false},
        {"deflate, br", false},
        {"", false},
        {"gzipped", false},
        {"*", false},  // the exporter asks for nothing it was not named
    };
    for (const auto& c : cases) EXPECT_EQ(AcceptsGzip(c.accept), c.gzip) << c.accept;
}

TEST(GzipBody, WhatItCompressesDecompressesToTheSame) {
    // The 2000 lines go through 250 addresses eight times, so the text is repetitive enough to
    // shrink below a fifth of its size.
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "prninfo_auto_cuts_total{device=\"tcp://10.0.0." + std::to_string(i % 250) +
                "\"} " + std::to_string(i * 7) + "\n";
    auto compressed = Gzip(text);
    ASSERT_TRUE(compressed);
    EXPECT_LT(compressed->size(), text.size() / 5);
    EXPECT_EQ(compressed->compare(0, 2, "\x1f\x8b"), 0);  // the gzip header
    z_stream stream{};
    // 15 is the largest window; adding 16 makes zlib expect the gzip wrapper, so a bare zlib
    // stream would fail here.
    ASSERT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    // Z_FINISH has to reach the end in one call, so the buffer must hold the whole text. The 16
    // spare bytes let output that is too long show up in the comparison.
    std::string back(text.size() + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(&(*compressed)[0]);
    stream.avail_in = static_cast<uInt>(compressed->size());
    stream.next_out = reinterpret_cast<Bytef*>(&back[0]);
    stream.avail_out = static_cast<uInt>(back.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cut to the bytes really written; otherwise the spare zero bytes would make the texts differ.
    back.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_EQ(back, text);
}

}  // namespace
}  // namespace prninfo::cli
