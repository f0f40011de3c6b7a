// The command set against the emulated card: parameter series, the three
// value decodings, reports and their checks, custom slots, device information.
#include "emu/EmuCommandSet.h"
#include "protocol/ParamItems.h"
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace vy::test {
namespace {

using emu::SEmuParam;
using emu::SEmuState;

class CommandSetTest : public ProtocolTest { };

TEST_F(CommandSetTest, TwelvePendingWritesMakeTwoPacketsOfElevenAndOne)
{
    // Twelve writes, parameters 1 to 12 with values 21 to 32. With 11 items per packet they need
    // two packets.
    ParamWords& pending = m_protocol.PendingWrites();
    for (int n = 1; n <= 12; ++n)
        pending[n] = n + 20;
    // Argument 0 writes current values, sent with code 0x94. A successful flush empties the
    // pending map.
    ASSERT_TRUE(m_protocol.WriteParams(0));
    EXPECT_TRUE(pending.empty());

    State([](SEmuState& state) {
        ASSERT_EQ(state.paramPackets.size(), 2u);
        const auto& first = state.paramPackets[0];
        const auto& second = state.paramPackets[1];
        EXPECT_EQ(first.code, 0x94);
        EXPECT_EQ(first.index, 0);
        EXPECT_EQ(first.items.size(), 11u);
        EXPECT_FALSE(first.last);
        // Packets carry a running counter from 0, and only the final one is marked last.
        EXPECT_EQ(second.index, 1);
        EXPECT_EQ(second.items.size(), 1u);
        EXPECT_TRUE(second.last);
        // Ascending parameter numbers, each value stored by the card.
        EXPECT_EQ(first.items.front()[0], 1);
        EXPECT_EQ(second.items.front()[0], 12);
        for (int n = 1; n <= 12; ++n)
            EXPECT_EQ(state.params[static_cast<size_t>(n)].Value(), n + 20) << n;
    });
}

TEST_F(CommandSetTest, ValueTravelsWithTheWidthTagOfItsDefinition)
{
    // Parameter 13 (pitch) has valByte 2.
    ASSERT_EQ(m_protocol.Definitions().ParamDefs()[13].valByte, 2);
    // 300 is 0x012C. It arrives as low byte 0x2C and high byte 0x01 with 0x40 added by the width
    // tag, giving 0x41.
    m_protocol.PendingWrites()[13] = 300;
    ASSERT_TRUE(m_protocol.WriteParams(0));
    State([](SEmuState& state) {
        EXPECT_EQ(state.params[13].high, 0x41);
        EXPECT_EQ(state.params[13].low, 0x2C);
    });
    std::map<int32_t, int32_t> values;
    ASSERT_TRUE(m_protocol.ReadDeviceParams(values));
    // Reading back strips the tag, so the value is 300 again.
    EXPECT_EQ(values.at(13), 300);
}

TEST_F(CommandSetTest, WritingNothingSendsNothing)
{
    // Counts every request, not only write packets, to show that no exchange took place at all.
    const uint64_t before = State([](SEmuState& state) { return state.requests; });
    EXPECT_TRUE(m_protocol.WriteParams(0));
    EXPECT_EQ(State([](SEmuState& state) { return state.requests; }), before);
}

TEST_F(CommandSetTest, FailedSeriesKeepsThePendingWritesForTheNextFlush)
{
    ParamWords& pending = m_protocol.PendingWrites();
    pending[5] = 44;
    pending[6] = 55;
    Emulator().InjectFault(emu::EEmuFault::Reject, 3, 0x94);
    EXPECT_FALSE(m_protocol.WriteParams(0));
    // Nothing is removed from the pending map when the series fails.
    EXPECT_EQ(pending.size(), 2u);
    // Three attempts of the first packet, then the series stops.
    EXPECT_EQ(State([](SEmuState& state) { return state.paramPackets.size(); }), 3u);

    // A new value joins the two kept ones, and one flush sends all three.
    pending[7] = 66;
    ASSERT_TRUE(m_protocol.WriteParams(0));
    EXPECT_TRUE(pending.empty());
    State([](SEmuState& state) {
        EXPECT_EQ(state.params[5].Value(), 44);
        EXPECT_EQ(state.params[6].Value(), 55);
        EXPECT_EQ(state.params[7].Value(), 66);
    });
}

TEST_F(CommandSetTest, CustomWriteStoresIntoTheSlotItsEffectNumberNames)
{
    ParamWords& pending = m_protocol.PendingWrites();
    pending[0] = (3 << 4) | 2; // slot 3, derived from built-in effect 2
    pending[5] = 77;
    // Argument 1 selects a custom write, sent with code 0x96 instead of 0x94.
    ASSERT_TRUE(m_protocol.WriteParams(1));
    State([](SEmuState& state) {
        ASSERT_EQ(state.paramPackets.size(), 1u);
        EXPECT_EQ(state.paramPackets[0].code, 0x96);
        // Slot 3 is customSlots[2]: the host counts slots from 1 and the emulator from 0. Word 0
        // keeps (3 << 4) | 2 = 0x32.
        EXPECT_EQ(state.customSlots[2][5].Value(), 77);
        EXPECT_EQ(state.customSlots[2][0].Value(), 0x32);
        // Current values are not touched by a custom write.
        EXPECT_NE(state.params[5].Value(), 77);
    });
    EffectRecord slot3;
    ASSERT_TRUE(m_protocol.GetDevDiyEff(3, slot3));
    EXPECT_EQ(slot3.values[5], 77);
    EXPECT_EQ(slot3.values[0], 0x32);
}

// The same item bytes read three ways: in a custom-effect reply (0x99), a
// current-values reply (0x9D) and a parameter report (0x9E).
struct SDecodingCase {
    // The high item byte as the card holds it.
    uint8_t high;
    uint8_t low;
    // Expected value from the custom-effect reply.
    int32_t custom;
    // Expected value from the current-values reply.
    int32_t params;
    // Expected value from the parameter report.
    int32_t report;
};

TEST_F(CommandSetTest, SameItemBytesDecodeByTheirCarrier)
{
    // In row one, the custom reply and the report read 0x012C = 300, while the current-values
    // reply reads only 0x2C = 44. In row four, the two replies keep 13 bits (0x1FFF) and the
    // report keeps 12 (0xFFF).
    const SDecodingCase cases[] = {
        { 0x01, 0x2C, 300, 44, 300 },
        { 0x41, 0x2C, 300, 300, 300 },
        { 0x12, 0x34, 0x1234, 0x1234, 0x234 },
        { 0xFF, 0xFF, 0x1FFF, 0x1FFF, 0xFFF },
        { 0x00, 0x00, 0, 0, 0 },
    };
    // Records the reports the event center publishes, so the third decoding reads the packet as
    // the program received it.
    CEventRecorder reports(m_center, events::kRecvData);
    for (const SDecodingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.high) << " " << int(c.low));
        State([&](SEmuState& state) {
            // Stores the same bytes in parameter 9 of the current values and of custom slot 1,
            // which is index 0 in the emulator.
            state.params[9] = SEmuParam { true, c.high, c.low };
            state.customSlots[0][9] = SEmuParam { true, c.high, c.low };
        });
        EffectRecord slot;
        ASSERT_TRUE(m_protocol.GetDevDiyEff(1, slot));
        EXPECT_EQ(slot.values[9], c.custom);

        std::map<int32_t, int32_t> values;
        ASSERT_TRUE(m_protocol.ReadDeviceParams(values));
        EXPECT_EQ(values.at(9), c.params);

        const size_t before = reports.Packets().size();
        // The card sends an unsolicited report for parameter 9, and the loop runs until its event
        // has been published.
        ASSERT_EQ(Emulator().ReportParams({ 9 }), 1);
        ASSERT_TRUE(m_loop.RunUntil([&] { return reports.Packets().size() > before; }));
        const std::vector<SParamItem> items
            = ReadItemList(reports.Packets().back().data(), m_protocol.GetPacketLength(), EItemEncoding::kParamReport);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0], (SParamItem { 9, c.report }));
    }
}

TEST_F(CommandSetTest, ReadsEveryParameterTheCardHolds)
{
    std::map<int32_t, int32_t> values;
    ASSERT_TRUE(m_protocol.ReadDeviceParams(values));
    const auto& defs = m_protocol.Definitions().ParamDefs();
    // The card holds every parameter but the packed parts, which live in
    // their carrier's word.
    size_t held = 0;
    for (size_t i = 0; i < defs.size(); ++i) {
        const auto n = static_cast<int32_t>(i);
        // Packed parts have no word of their own, so the read must not list them.
        if (defs[i].bitMerge != 0) {
            EXPECT_EQ(values.count(n), 0u) << defs[i].name;
            continue;
        }
        ++held;
        // A carrier's value is its default with the defaults of its packed parts composed in.
        const int32_t expected = m_protocol.Definitions().Merges().count(n) != 0
            ? ComposeMerged(defs, m_protocol.Definitions().Merges(), m_defaults.values, n)
            : m_defaults.values[i];
        EXPECT_EQ(values.at(n), expected) << defs[i].name;
    }
    EXPECT_EQ(values.size(), held);
    // 33 parameters at 11 per packet: three requests with counters 0 to 2.
    EXPECT_EQ(held, 33u);
    EXPECT_EQ(State([](SEmuState& state) { return state.requestsByCode[0x9C]; }), 3u);
}

TEST_F(CommandSetTest, ReadFailsWhenTheCardStopsAnswering)
{
    Emulator().InjectFault(emu::EEmuFault::Drop, 4, 0x9C);
    std::map<int32_t, int32_t> values;
    // The read fails and leaves nothing to check in values.
    EXPECT_FALSE(m_protocol.ReadDeviceParams(values));
    // Four attempts of the first packet, nothing more.
    EXPECT_EQ(State([](SEmuState& state) { return state.requestsByCode[0x9C]; }), 4u);
}

TEST_F(CommandSetTest, ReadSeriesWithoutItsLastPacketIsBounded)
{
    // A card that does not mark the last packet (the 100th at last, so that a
    // host without a bound still ends).
    int answered = 0;
    Emulator().SetHandler(0x9C, [&answered](emu::SEmuExchange& exchange, SEmuState&, std::mt19937&) {
        exchange.reply[4] = 1;
        exchange.reply[5] = 3;
        exchange.reply[7] = 9;
        // The byte before the check byte is the last-packet flag here. It is set only from the
        // 100th answer on.
        exchange.reply[static_cast<size_t>(exchange.replyLength - 2)] = ++answered >= 100 ? 1 : 0;
    });
    CLogCapture log;
    std::map<int32_t, int32_t> values;
    EXPECT_FALSE(m_protocol.ReadDeviceParams(values));
    // 64 values at 11 a packet need 6 packets; one more is allowed.
    EXPECT_EQ(State([](SEmuState& state) { return state.requestsByCode[0x9C]; }), 7u);
    // The host gives up and names how many packets it took.
    EXPECT_TRUE(log.Contains("no last packet after 7 packets"));
}

// A report too short to hold an item (L - 7 < 3): the card's reply holds none
// and ends the series, and the host reads no values instead of looping.
TEST(CommandSetShortReports, ReadingValuesEndsOnReportsThatHoldNoItem)
{
    // L - 7 gives 1 and 2 bytes, both less than the 3 bytes an item takes.
    for (int reportLength : { 8, 9 }) {
        SCOPED_TRACE(reportLength);
        emu::SEmuConfig config;
        config.inputReportLength = reportLength;
        config.outputReportLength = reportLength;
        CVYAudioProtocol protocol;
        CEmulatorHarness h(config);
        ASSERT_TRUE(h.Connect(&protocol));
        std::map<int32_t, int32_t> values;
        // Success with no values: a series that ends with an empty reply counts as a complete
        // read.
        EXPECT_TRUE(protocol.ReadDeviceParams(values));
        EXPECT_TRUE(values.empty());
        // Only one request, because the host does not ask again after the reply that ended the
        // series.
        EXPECT_EQ(h.Emulator().WithState([](SEmuState& state) { return state.requestsByCode[0x9C]; }), 1u);
        h.Disconnect();
    }
}

TEST(CommandSetLifetime, DestroyedProtocolClosesTheManagerItIsAttachedTo)
{
    CEmulatorHarness h;
    {
        CVYAudioProtocol protocol;
        ASSERT_TRUE(h.Connect(&protocol));
        // The heartbeat is running when the protocol goes out of scope, so destruction must stop
        // it as well.
        ASSERT_TRUE(protocol.Heartbeat().Start());
    }
    // No receive loop or heartbeat can call into the destroyed object.
    EXPECT_FALSE(h.Manager().IsOpen());
    EXPECT_EQ(h.Manager().GetDevice(), nullptr);
}

TEST_F(CommandSetTest, CustomSlotReadFailureLeavesTheRecordAndLogs)
{
    CLogCapture log;
    EffectRecord record;
    record.values[3] = 1234;
    // The card has four slots; slot 9 is rejected.
    EXPECT_FALSE(m_protocol.GetDevDiyEff(9, record));
    // The record is written only after a complete read, so the earlier value survives.
    EXPECT_EQ(record.values[3], 1234);
    EXPECT_TRUE(log.Contains("Synchronize device custom sound effects:  Failed"));
}

TEST_F(CommandSetTest, CustomSlotSeriesOverFourSecondsIsGivenUp)
{
    // Each look at the clock moves it 1500 ms on: the series of four packets
    // passes 4000 ms before it completes.
    int64_t now = 0;
    m_protocol.SetClock([&] { return now += 1500; });
    EffectRecord record;
    record.values[5] = -1;
    EXPECT_FALSE(m_protocol.GetDevDiyEff(1, record));
    EXPECT_EQ(record.values[5], -1);
    const uint64_t requests = State([](SEmuState& state) { return state.requestsByCode[0x98]; });
    // The read gave up before the fourth packet was requested.
    EXPECT_LT(requests, 4u);

    // An empty function puts back the clock the protocol uses by default.
    m_protocol.SetClock({});
    ASSERT_TRUE(m_protocol.GetDevDiyEff(1, record));
    EXPECT_EQ(record.values[0], 16); // the product's first custom slot
}

TEST_F(CommandSetTest, ReportsBecomeEventsOnlyWhenSound)
{
    CLogCapture log;
    CEventRecorder reports(m_center, events::kRecvData);
    CEventRecorder levels(m_center, events::kVolumeRecvData);
    const int length = m_protocol.GetPacketLength();

    // A parameter report with a broken check byte, then one with status 1.
    std::vector<uint8_t> broken = emu::BuildParamReport({}, { 5 }, length);
    // XOR-ing the correct check byte with a nonzero value guarantees a mismatch.
    broken[static_cast<size_t>(length - 1)] = static_cast<uint8_t>(CheckByte(broken.data(), length - 1) ^ 0x5A);
    Emulator().Push(broken.data(), length, false);
    std::vector<uint8_t> flagged = emu::BuildParamReport({}, { 6 }, length);
    // Byte 3 is the status byte, which must be 0 (see the log line checked below).
    flagged[3] = 1;
    Emulator().Push(flagged.data(), length);
    // Then the ones that count: levels, a custom-effects change, a good report.
    Emulator().Push(emu::BuildLevelReport({ 10, 20, 30 }, length).data(), length);
    ASSERT_TRUE(Emulator().ChangeCustomEffect(2, { { 5, 9 } }));
    ASSERT_TRUE(Emulator().TurnKnob(7, 33));

    ASSERT_TRUE(m_loop.RunUntil([&] { return reports.Packets().size() >= 2 && levels.Packets().size() >= 1; }));
    // Drain delivers any reports still queued, so the exact counts below would also catch extras.
    m_loop.Drain();
    ASSERT_EQ(reports.Packets().size(), 2u);
    // 0x9A comes from the custom-effect change and 0x9E from the knob. The broken and flagged
    // reports never became events.
    EXPECT_EQ(reports.Packets()[0][0], 0x9A);
    EXPECT_EQ(reports.Packets()[1][0], 0x9E);
    EXPECT_EQ(ReadItemList(reports.Packets()[1].data(), length, EItemEncoding::kParamReport),
        (std::vector<SParamItem> { { 7, 33 } }));
    ASSERT_EQ(levels.Packets().size(), 1u);
    // The level values start at byte 4: 10 is there and 30 is two bytes further on.
    EXPECT_EQ(levels.Packets()[0][4], 10);
    EXPECT_EQ(levels.Packets()[0][6], 30);
    EXPECT_TRUE(log.Contains("CheckReply error: reply crc"));
    EXPECT_TRUE(log.Contains("CheckReply error: reply flag 0x01 != 0  cmd=0x9e"));
}

TEST_F(CommandSetTest, LevelReportsArriveAtTheSetRate)
{
    CEventRecorder levels(m_center, events::kVolumeRecvData);
    Emulator().SetLevelReports(200, { 7, 8 });
    ASSERT_TRUE(m_loop.RunUntil([&] { return levels.Packets().size() >= 5; }));
    // 0 turns the periodic reports off, so they stop before the fixture ends.
    Emulator().SetLevelReports(0);
    EXPECT_EQ(levels.Packets()[4][4], 7);
    EXPECT_EQ(levels.Packets()[4][5], 8);
}

TEST_F(CommandSetTest, DeviceInformationAndTakingControl)
{
    State([](SEmuState& state) {
        state.hardwareVersion = 23;
        state.firmwareVersion = 105;
        state.deviceType = 5;
    });
    PacketBuffer reply {};
    ASSERT_TRUE(m_protocol.GetDeviceInfo(reply.data()));
    // Version bytes read as tenths: 23 gives V2.3 and 105 gives V10.5.
    EXPECT_EQ(VersionText(reply[kInfoHardwareVersion]), "V2.3");
    EXPECT_EQ(VersionText(reply[kInfoFirmwareVersion]), "V10.5");
    EXPECT_EQ(DeviceTypeName(reply[kInfoDeviceType]), "效果器");

    ASSERT_TRUE(m_protocol.Handshake(1));
    const SScrambleParams cardSession = State([](SEmuState& state) {
        EXPECT_TRUE(state.controlled);
        return state.session;
    });
    // Taking control leaves the host and the card with the same session parameters.
    EXPECT_EQ(m_protocol.PackData().SessionParams(), cardSession);
    // Handshake(0) gives control back, which the card records.
    ASSERT_TRUE(m_protocol.Handshake(0));
    EXPECT_FALSE(State([](SEmuState& state) { return state.controlled; }));
}

TEST(CommandSetNames, DeviceTypes)
{
    // Types 1 to 5 each have their own name. 0, 6 and 255 all fall back to the same name.
    const std::pair<int, const char*> cases[] = { { 1, "声卡" }, { 2, "话筒" }, { 3, "耳机" }, { 4, "音箱" },
        { 5, "效果器" }, { 0, "其他" }, { 6, "其他" }, { 255, "其他" } };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(DeviceTypeName(static_cast<uint8_t>(type)), name) << type;
}

TEST(CommandSetNames, ItemListCountIsCutToThePacket)
{
    PacketBuffer packet {};
    packet[0] = 0x9E;
    packet[4] = 200; // more than a 40-byte packet can hold
    // (40 - 7) / 3 = 11 items fit, so the stated count of 200 is cut to 11.
    EXPECT_EQ(ReadItemList(packet.data(), 40, EItemEncoding::kParamReport).size(), 11u);
}

TEST(CommandSetDetached, EveryCommandFailsWithoutADevice)
{
    CVYAudioProtocol protocol;
    PacketBuffer reply {};
    EffectRecord record;
    std::map<int32_t, int32_t> values;
    protocol.PendingWrites()[1] = 1;
    EXPECT_FALSE(protocol.Handshake(1));
    EXPECT_FALSE(protocol.KeepAlive());
    EXPECT_FALSE(protocol.GetDeviceInfo(reply.data()));
    EXPECT_FALSE(protocol.GetDevDiyEff(1, record));
    EXPECT_FALSE(protocol.ReadDeviceParams(values));
    EXPECT_FALSE(protocol.WriteParams(0));
    // The failed write keeps its pending value.
    EXPECT_EQ(protocol.PendingWrites().size(), 1u);
    EXPECT_FALSE(protocol.SendPackets({ PacketBuffer {} }));
    EXPECT_FALSE(protocol.SendEffectFile("/nonexistent", 0));
}

} // namespace
} // namespace vy::test
