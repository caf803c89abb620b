// SPDX-License-Identifier: Apache-2.0
// A handle over a scripted port, with progress logged to the port's log and a check that every
// allocation the library made is released by the end of the test.
#ifndef PRNINFO_TEST_PORT_FIXTURE_H
#define PRNINFO_TEST_PORT_FIXTURE_H

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "event_log.h"
#include "leak_checked.h"
#include "prninfo.h"
#include "scripted_port.h"

class PortFixture : public LeakChecked<::testing::Test> {
protected:
    void SetUp() override {
        LeakChecked::SetUp();
        EventLog::Active() = &log;
        handle = Initialize(&port);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(RegisterCallback(handle, RecordProgress, &log), RC_SUCCESS);
    }
    void TearDown() override {
        alloc_failure::Off();
        Finalize(&handle);
        EventLog::Active() = nullptr;
        LeakChecked::TearDown();
    }

    EventLog log;
    ScriptedPort port{log};
    PrnInfoHandle handle = nullptr;
};

#endif
