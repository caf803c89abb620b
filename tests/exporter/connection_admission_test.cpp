// SPDX-License-Identifier: Apache-2.0
#include "exporter/connection_admission.h"

#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

using Id = ConnectionAdmission::Id;

TEST(ConnectionAdmission, TheOldestIdleConnectionOfTheBiggestHolderMakesRoom) {
    ConnectionAdmission admission({4, 3});
    // The attacker opens three idle connections, Prometheus one.
    const Id a1 = admission.Admit("198.51.100.9").id;
    const Id a2 = admission.Admit("198.51.100.9").id;
    const Id a3 = admission.Admit("198.51.100.9").id;
    const Id p1 = admission.Admit("192.0.2.1").id;
    EXPECT_EQ(admission.Count(), 4u);
    // Full: Prometheus' next connection takes the place of the attacker's oldest idle one, not
    // of its own.
    auto second = admission.Admit("192.0.2.1");
    EXPECT_TRUE(second.admitted);
    EXPECT_EQ(second.evicted, a1);
    EXPECT_EQ(admission.CountOf("198.51.100.9"), 2u);
    EXPECT_EQ(admission.Count(), 4u);
    // A busy connection is never taken; between two clients holding two each, the oldest idle
    // connection goes.
    admission.Busy(a2);
    admission.Busy(p1);
    auto third = admission.Admit("203.0.113.5");
    EXPECT_TRUE(third.admitted);
    EXPECT_EQ(third.evicted, a3);
    // An evicted connection that leaves changes nothing more; a busy one that leaves frees its
    // place.
    admission.Leave(a1);
    EXPECT_EQ(admission.Count(), 4u);
    admission.Leave(a2);
    EXPECT_EQ(admission.Count(), 3u);
    EXPECT_FALSE(admission.Admit("203.0.113.5").evicted);
}

TEST(ConnectionAdmission, AClientAtItsShareMakesRoomOnlyFromItsOwnAndIsRefusedWhenAllAreBusy) {
    ConnectionAdmission admission({10, 2});
    const Id first = admission.Admit("198.51.100.9").id;
    const Id second = admission.Admit("198.51.100.9").id;
    admission.Admit("192.0.2.1");
    auto third = admission.Admit("198.51.100.9");
    EXPECT_TRUE(third.admitted);
    EXPECT_EQ(third.evicted, first);
    admission.Busy(second);
    admission.Busy(third.id);
    auto fourth = admission.Admit("198.51.100.9");
    EXPECT_FALSE(fourth.admitted);
    EXPECT_FALSE(fourth.evicted);
    // Others still come in.
    EXPECT_TRUE(admission.Admit("192.0.2.1").admitted);
}

TEST(ConnectionAdmission, RefusesWhenEveryPlaceIsBusy) {
    ConnectionAdmission admission({2, 2});
    admission.Busy(admission.Admit("192.0.2.1").id);
    admission.Busy(admission.Admit("192.0.2.2").id);
    auto refused = admission.Admit("192.0.2.3");
    EXPECT_FALSE(refused.admitted);
    EXPECT_FALSE(refused.evicted);
    EXPECT_EQ(admission.Count(), 2u);
}

}  // namespace
}  // namespace prninfo::cli
