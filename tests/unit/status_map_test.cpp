#include <gtest/gtest.h>

#include "../../api/status_map.h"
#include "prninfo.h"

TEST(MapCommandStatus, Sanity) { EXPECT_EQ(MapCommandStatus(0), RC_SUCCESS); }
