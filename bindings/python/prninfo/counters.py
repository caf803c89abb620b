# SPDX-License-Identifier: Apache-2.0
"""The wear counters by name: the names the prninfo tool uses, with what reads and resets each."""

import collections

# MaintenanceCounterRecord.nRequestFlags bits.
MCF_MACHINE_LINE_FEED = 0x00000001
MCF_LINE_FEED = 0x00000002
MCF_AUTO_CUT = 0x00000004
MCF_HEAD_ENERGIZATION = 0x00000008
MCF_PRODUCT_ACTIVE_TIME = 0x00000010
MCF_FRONT_SLIP_CHAR = 0x00010000
MCF_BACK_SLIP_CHAR = 0x00020000
MCF_READ_MICR = 0x00100000
MCF_ASF = 0x01000000
MCF_CHECK_SCAN = 0x02000000
MCF_CARD_SCAN = 0x04000000
MCF_READ_MICR_ORVIK = 0x08000000

CounterName = collections.namedtuple(
    "CounterName", "name request_bit current_field cumulative_field read reset")

# In the order the library reads them. `read` is the export for the current value, where the
# library has one of its own.
COUNTERS = (
    CounterName("machine-line-feeds", MCF_MACHINE_LINE_FEED, "nMachineLineFeed",
                "nMachineLineFeedCumulative", "GetMachineLineFeedCounter",
                "ResetMachineLineFeedCounter"),
    CounterName("line-feeds", MCF_LINE_FEED, "nLineFeed", "nLineFeedCumulative",
                "GetLineFeedCounter", "ResetLineFeedCounter"),
    CounterName("auto-cuts", MCF_AUTO_CUT, "nAutoCut", "nAutoCutCumulative", "GetAutoCutCounter",
                "ResetAutoCutCounter"),
    CounterName("head-energization", MCF_HEAD_ENERGIZATION, "nHeadEnergization",
                "nHeadEnergizationCumulative", "GetHeadEnergizationCounter",
                "ResetHeadEnergizationCounter"),
    CounterName("active-time", MCF_PRODUCT_ACTIVE_TIME, "nProductActiveTime",
                "nProductActiveTimeCumulative", "GetProductActiveTimeCounter",
                "ResetProductActiveTimeCounter"),
    CounterName("front-slip-chars", MCF_FRONT_SLIP_CHAR, "nFrontSlipChar",
                "nFrontSlipCharCumulative", None, "ResetFrontSlipCharCounter"),
    CounterName("back-slip-chars", MCF_BACK_SLIP_CHAR, "nBackSlipChar", "nBackSlipCharCumulative",
                None, "ResetBackSlipCharCounter"),
    CounterName("micr-reads", MCF_READ_MICR, "nReadMicr", "nReadMicrCumulative", None,
                "ResetReadMicrCounter"),
    CounterName("asf", MCF_ASF, "nASF", "nASFCumulative", None, "ResetASFCounter"),
    CounterName("check-scans", MCF_CHECK_SCAN, "nCheckScan", "nCheckScanCumulative", None,
                "ResetCheckScanCounter"),
    CounterName("card-scans", MCF_CARD_SCAN, "nCardScan", "nCardScanCumulative", None,
                "ResetCardScanCounter"),
    # The MICR counter of devices that number it 63; the library fills the same record fields.
    CounterName("micr-reads-63", MCF_READ_MICR_ORVIK, "nReadMicr", "nReadMicrCumulative", None,
                "ResetReadMicrCounterOrvik"),
)

_BY_NAME = {counter.name: counter for counter in COUNTERS}


def find(name):
    """The counter of that name; KeyError naming the known ones otherwise."""
    try:
        return _BY_NAME[name]
    except KeyError:
        raise KeyError("no counter %r (known: %s)"
                       % (name, ", ".join(counter.name for counter in COUNTERS))) from None
