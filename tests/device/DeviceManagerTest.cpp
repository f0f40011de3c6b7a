// The device manager against the emulator over a real socket.
#include "device/DeviceManager.h"
#include "base/Log.h"
#include "device/CallbackProtocol.h"
#include "device/ZanEasyEncrypt.h"
#include "device/hid/SocketTransport.h"
#include "tests/support/EmulatorHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vy {
namespace {

using emu::EEmuFault;
using emu::SEmuExchange;
using emu::SEmuState;
using test::CEmulatorHarness;

// Replies carry the request's payload back, so a reply shows which request it answers.
void EchoPayload(SEmuExchange& exchange, SEmuState&, std::mt19937&)
{
    // Copies request bytes 4 up to length - 2 into the reply. A 40-byte packet moves 35 bytes
    // (4..38), leaving byte 39 (the check byte) and bytes 0 to 3 as the emulator sets them.
    const int length = exchange.requestLength;
    std::memcpy(exchange.reply.data() + 4, exchange.request + 4, static_cast<size_t>(length - 5));
}

// Reads the request counter through WithState, so the read happens under the emulator's lock, as
// the handlers' writes do.
uint64_t Requests(emu::CEmuServer& emulator)
{
    return emulator.WithState([](SEmuState& state) { return state.requests; });
}

// Each test gets a fresh harness, so emulator counters such as requests start from zero in every
// test.
class DeviceManagerTest : public ::testing::Test {
protected:
    CEmulatorHarness h;
};

TEST_F(DeviceManagerTest, StatesFromDetachedToOpenAndBack)
{
    // Before Connect nothing is attached: no transport and not open.
    EXPECT_FALSE(h.Manager().IsOpen());
    EXPECT_EQ(h.Manager().GetDevice(), nullptr);
    ASSERT_TRUE(h.Connect());
    EXPECT_TRUE(h.Manager().IsOpen());
    ASSERT_NE(h.Manager().GetDevice(), nullptr);
    EXPECT_EQ(h.Manager().GetDevice()->GetDevicePath(), h.DevicePath());
    // The default emulator gives 40-byte packets, which is why requests below carry their check
    // byte at index 39.
    EXPECT_EQ(h.Protocol().GetPacketLength(), 40);
    // Open ties the protocol to this manager, and Disconnect unties it, as checked below.
    EXPECT_EQ(h.Protocol().Manager(), &h.Manager());
    h.Disconnect();
    EXPECT_FALSE(h.Manager().IsOpen());
    EXPECT_EQ(h.Manager().GetDevice(), nullptr);
    EXPECT_EQ(h.Protocol().Manager(), nullptr);
}

TEST_F(DeviceManagerTest, FailedOpenLeavesTheTransportAttachedButNotOpen)
{
    CCallbackProtocol protocol;
    // The socket file does not exist, so the transport cannot connect. The manager still keeps the
    // transport it was given, and Close must release it.
    EXPECT_FALSE(h.Manager().Open(new CSocketTransport(h.Dir().File("nobody.sock")), &protocol));
    EXPECT_FALSE(h.Manager().IsOpen());
    EXPECT_NE(h.Manager().GetDevice(), nullptr);
    // No receive loop runs, so closing does not wait for one (it would wait
    // forever for a loop that never started).
    auto closing = std::async(std::launch::async, [&] { h.Manager().Close(); });
    // Twenty seconds bounds the wait, so a Close that hangs fails the test instead of blocking the
    // run.
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(h.Manager().GetDevice(), nullptr);
}

TEST_F(DeviceManagerTest, SecondOpenClosesTheFirstTransport)
{
    ASSERT_TRUE(h.Connect());
    ICommunicateDevice* first = h.Manager().GetDevice();
    // Connecting again without a Disconnect replaces the first transport, and the exchange below
    // checks that the new one works.
    ASSERT_TRUE(h.Connect());
    EXPECT_NE(h.Manager().GetDevice(), first);
    PacketBuffer request = CEmulatorHarness::Request(0x92), reply {};
    // The arguments are three attempts and a 1000 ms wait per attempt, as the time-out tests below
    // show.
    EXPECT_TRUE(h.Manager().SendAndReceive(request.data(), reply.data(), 3, 1000));
}

// A socket transport that sets the caller's flag when destroyed, so a test can see whether the
// manager deleted it.
class CTrackedTransport : public CSocketTransport {
public:
    CTrackedTransport(const std::string& path, bool& destroyed)
        : CSocketTransport(path)
        , m_destroyed(destroyed)
    {
    }
    ~CTrackedTransport() override { m_destroyed = true; }

private:
    // Refers to a flag owned by the test, which must outlive the transport.
    bool& m_destroyed;
};

TEST_F(DeviceManagerTest, OpenWithoutProtocolDestroysTheTransport)
{
    bool destroyed = false;
    // Open refuses a null protocol and deletes the transport it was given, so the caller must not
    // delete it again.
    EXPECT_FALSE(h.Manager().Open(new CTrackedTransport(h.DevicePath(), destroyed), nullptr));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(h.Manager().GetDevice(), nullptr);
    CCallbackProtocol protocol;
    // A null transport is refused as well.
    EXPECT_FALSE(h.Manager().Open(nullptr, &protocol));
}

TEST_F(DeviceManagerTest, RequestIsSealedAndReplyCopied)
{
    h.Emulator().SetHandler(0x94, EchoPayload);
    ASSERT_TRUE(h.Connect());
    PacketBuffer request = CEmulatorHarness::Request(0x94), reply {};
    // Markers at bytes 4 and 20 come back through EchoPayload, showing the reply was copied into
    // the caller's buffer.
    request[4] = 0x12;
    request[20] = 0x34;
    ASSERT_TRUE(h.Manager().SendAndReceive(request.data(), reply.data(), 3, 1000));
    // SendAndReceive writes the check byte into the caller's request buffer in place, at the last
    // index of the 40-byte packet.
    EXPECT_EQ(request[39], CheckByte(request.data(), 39));
    // A reply's code is the request code plus one (0x94 is answered with 0x95), and byte 3 carries
    // the 0xFF flag that CheckReply looks for.
    EXPECT_EQ(reply[0], 0x95);
    EXPECT_EQ(reply[3], 0xFF);
    EXPECT_EQ(reply[4], 0x12);
    EXPECT_EQ(reply[20], 0x34);
    // Zero bad check bytes means the emulator accepted every check byte it received.
    EXPECT_EQ(h.Emulator().WithState([](SEmuState& s) { return s.badCheckBytes; }), 0u);
}

TEST_F(DeviceManagerTest, SeveralThreadsSendingAtOnce)
{
    h.Emulator().SetHandler(0x94, EchoPayload);
    h.Emulator().SetHandler(0x96, EchoPayload);
    ASSERT_TRUE(h.Connect());
    // Four threads of 150 exchanges each make 600. Even threads send 0x94 and odd threads send
    // 0x96.
    constexpr int kThreads = 4;
    constexpr int kEach = 150;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                PacketBuffer request = CEmulatorHarness::Request(t % 2 ? 0x96 : 0x94), reply {};
                // Byte 4 carries the thread and byte 5 the index, so a reply delivered to the
                // wrong caller fails the comparison.
                request[4] = static_cast<uint8_t>(t);
                request[5] = static_cast<uint8_t>(i);
                if (!h.Manager().SendAndReceive(request.data(), reply.data(), 3, 1000) || reply[0] != request[0] + 1
                    || reply[4] != t || reply[5] != static_cast<uint8_t>(i))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Exactly 600 requests means no exchange needed a second attempt.
    EXPECT_EQ(Requests(h.Emulator()), static_cast<uint64_t>(kThreads * kEach));
    // No reply leaked to the protocol as an unsolicited report.
    EXPECT_TRUE(h.Unsolicited().empty());
}

// A reply that arrives but fails CheckReply counts as a failed attempt.
TEST_F(DeviceManagerTest, FaultyReplyIsRetried)
{
    // One case per fault kind, each injected once on code 0x92.
    struct Case {
        EEmuFault fault;
        const char* checkText; // nullptr: no reply came at all
    } cases[] = {
        { EEmuFault::Corrupt, "CheckReply error: reply crc" },
        { EEmuFault::Reject, "CheckReply error: reply falg 0x00 != 0xff  cmd=0x93" },
        { EEmuFault::Drop, nullptr },
    };
    ASSERT_TRUE(h.Connect());
    for (const Case& c : cases) {
        const uint64_t before = Requests(h.Emulator());
        // A single fault, limited to code 0x92, so the first attempt fails and the retry is
        // answered normally.
        h.Emulator().InjectFault(c.fault, 1, 0x92);
        test::CLogCapture log;
        PacketBuffer request = CEmulatorHarness::Request(0x92), reply {};
        EXPECT_TRUE(h.Manager().SendAndReceive(request.data(), reply.data(), 3, 300));
        // Two requests: the failed attempt and the retry that succeeds.
        EXPECT_EQ(Requests(h.Emulator()) - before, 2u);
        // Each case logs exactly one WaitTimeout line, including Corrupt and Reject where a reply
        // did arrive, so a rejected reply is reported like a missing one.
        EXPECT_EQ(log.Count("WaitTimeout. cmd=0x92"), 1u);
        if (c.checkText)
            EXPECT_EQ(log.Count(c.checkText), 1u) << c.checkText;
        else
            EXPECT_EQ(log.Count("CheckReply error"), 0u);
    }
}

TEST_F(DeviceManagerTest, AllAttemptsFailing)
{
    ASSERT_TRUE(h.Connect());
    // Three Reject faults on any code, one for each of the three attempts.
    h.Emulator().InjectFault(EEmuFault::Reject, 3);
    test::CLogCapture log;
    PacketBuffer request = CEmulatorHarness::Request(0x92), reply {};
    EXPECT_FALSE(h.Manager().SendAndReceive(request.data(), reply.data(), 3, 300));
    EXPECT_EQ(log.Count("WaitTimeout. cmd=0x92"), 3u);
    // The count is absolute here, since the fixture's emulator starts at zero.
    EXPECT_EQ(Requests(h.Emulator()), 3u);
}

// Only the first attempt's reply is slow: the card answers it `latencyMs`
// late, and every later request at once. The latency is lifted when the
// sender logs the first attempt's time-out, before the second attempt is
// written, so the order of events does not depend on the machine's load.
class CSlowFirstAttempt {
public:
    CSlowFirstAttempt(emu::CEmuServer& emulator, int latencyMs)
        : m_emulator(emulator)
    {
        // SetFaults replaces the emulator's faults with a set that holds only the latency.
        emu::SEmuFaults faults;
        faults.latencyMs = latencyMs;
        m_emulator.SetFaults(faults);
        // Log lines now go to Sink with this object as context. The destructor removes the sink,
        // so the object must outlive every log call made while it is installed.
        SetLogSink(&CSlowFirstAttempt::Sink, this);
    }
    ~CSlowFirstAttempt() { SetLogSink(nullptr, nullptr); }
    // Copying is deleted because the installed sink holds this object's address.
    CSlowFirstAttempt(const CSlowFirstAttempt&) = delete;
    CSlowFirstAttempt& operator=(const CSlowFirstAttempt&) = delete;

    // True when any captured line contains text as a substring.
    bool Logged(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    // Runs on whichever thread logs. The first line containing WaitTimeout clears every fault, and
    // the exchange on m_lifted stops later time-out lines from calling SetFaults again.
    static void Sink(const std::string& line, void* context)
    {
        auto* self = static_cast<CSlowFirstAttempt*>(context);
        if (line.find("WaitTimeout") != std::string::npos && !self->m_lifted.exchange(true))
            self->m_emulator.SetFaults({});
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_lines.push_back(line);
    }

    emu::CEmuServer& m_emulator;
    // Set once, by the first time-out line that Sink sees.
    std::atomic<bool> m_lifted { false };
    // Mutable so the const Logged can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The first attempt's reply comes half a time-out after the second
// attempt's: it is drained before the call returns and never reaches the
// protocol as a report.
TEST_F(DeviceManagerTest, LateReplyToAnEarlierAttemptIsDrained)
{
    // With a 1000 ms wait and 1500 ms latency, attempt 1 times out at 1000 ms, attempt 2 is
    // answered at once, and attempt 1's reply lands around 1500 ms.
    ASSERT_TRUE(h.Connect());
    {
        CSlowFirstAttempt slow(h.Emulator(), 1500);
        PacketBuffer request = CEmulatorHarness::Request(0x92), reply {};
        EXPECT_TRUE(h.Manager().SendAndReceive(request.data(), reply.data(), 3, 1000));
        // The accepted reply answers 0x92 with 0x93.
        EXPECT_EQ(reply[0], 0x93);
        EXPECT_EQ(Requests(h.Emulator()), 2u);
        // The summary line shows the manager counted and drained the late reply rather than
        // passing it on.
        EXPECT_TRUE(slow.Logged("cmd=0x92 took 2 attempts: 1 late replies drained"));
    }
    // With the sink gone, a fresh exchange with a 3000 ms wait must get its own reply, and nothing
    // may have reached the protocol.
    PacketBuffer next = CEmulatorHarness::Request(0x90), nextReply {};
    ASSERT_TRUE(h.Manager().SendAndReceive(next.data(), nextReply.data(), 1, 3000));
    EXPECT_TRUE(h.Unsolicited().empty());
}

// Replies carry no counter: after a packet that needed a second attempt, the
// late reply to its first attempt must not acknowledge the next packet, or a
// packet the card never took would pass for taken.
TEST_F(DeviceManagerTest, LateReplyNeverAcknowledgesTheNextPacket)
{
    std::vector<int> taken; // payloads the card stored, under the emulator's lock
    bool lostOnce = false;
    // The handler runs under the emulator's lock, which is why taken is read through WithState
    // below.
    h.Emulator().SetHandler(0x94, [&](SEmuExchange& exchange, SEmuState& state, std::mt19937& random) {
        // Only the first copy of packet 2 is swallowed without a reply. Its retry is stored and
        // echoed.
        if (exchange.request[4] == 2 && !lostOnce) {
            lostOnce = true; // the first copy of the second packet is lost on the way
            exchange.sendReply = false;
            return;
        }
        taken.push_back(exchange.request[4]);
        EchoPayload(exchange, state, random);
    });
    ASSERT_TRUE(h.Connect());
    // The slow attempt hits the first packet only, because the first time-out clears the latency
    // and m_lifted keeps it cleared.
    CSlowFirstAttempt slow(h.Emulator(), 1500);

    PacketBuffer first = CEmulatorHarness::Request(0x94), firstReply {};
    first[4] = 1;
    // Attempt 1 times out at 1000 ms, attempt 2 is answered at once, and
    // attempt 1's reply comes at 1500 ms, while the second packet would wait.
    ASSERT_TRUE(h.Manager().SendAndReceive(first.data(), firstReply.data(), 3, 1000));
    PacketBuffer second = CEmulatorHarness::Request(0x94), secondReply {};
    second[4] = 2;
    // If the late 0x95 reply to packet 1 were taken as packet 2's answer, the call would succeed
    // with byte 4 equal to 1 while the card had dropped packet 2.
    ASSERT_TRUE(h.Manager().SendAndReceive(second.data(), secondReply.data(), 3, 1000));
    EXPECT_EQ(secondReply[4], 2) << "the reply owed to the first packet acknowledged the second";
    const bool secondTaken
        = h.Emulator().WithState([&](SEmuState&) { return std::find(taken.begin(), taken.end(), 2) != taken.end(); });
    EXPECT_TRUE(secondTaken) << "the card never took the second packet";
}

TEST_F(DeviceManagerTest, UnsolicitedReportWithTheAwaitedCodeIsTheReply)
{
    ASSERT_TRUE(h.Connect());
    // The emulator stops answering, so only the pushed report can satisfy the wait.
    h.Emulator().SetStopAnswering(true);
    auto pending = std::async(std::launch::async, [&] {
        PacketBuffer request = CEmulatorHarness::Request(0x9C), reply {};
        const bool ok = h.Manager().SendAndReceive(request.data(), reply.data(), 1, 5000);
        return std::make_pair(ok, reply);
    });
    // The report is pushed only after the request has reached the emulator.
    ASSERT_TRUE(h.Emulator().WaitUntil([](const SEmuState& s) { return s.requests == 1; }, 3000));
    PacketBuffer report {};
    // 0x9D is 0x9C plus one, the code the pending call awaits. Byte 3 holds the 0xFF flag and byte
    // 7 a marker.
    report[0] = 0x9D;
    report[3] = 0xFF;
    report[7] = 0x77;
    EXPECT_EQ(h.Emulator().Push(report.data(), 40), 1);
    auto [ok, reply] = pending.get();
    EXPECT_TRUE(ok);
    // The marker shows the report itself was copied as the reply.
    EXPECT_EQ(reply[7], 0x77);
    // Nothing awaits 0x9D any more: the same report now goes to the protocol.
    h.Emulator().Push(report.data(), 40);
    // The second push reaches the protocol, since no call awaits it any more.
    ASSERT_TRUE(h.WaitForUnsolicited(1, 3000));
    EXPECT_EQ(h.Unsolicited().size(), 1u);
    EXPECT_EQ(h.Unsolicited()[0][0], 0x9D);
}

TEST_F(DeviceManagerTest, ZeroAttemptsSendNothing)
{
    ASSERT_TRUE(h.Connect());
    PacketBuffer request = CEmulatorHarness::Request(0x92), reply {};
    // Zero attempts fail at once without sending anything.
    EXPECT_FALSE(h.Manager().SendAndReceive(request.data(), reply.data(), 0, 300));
    // A later exchange is the first the card sees.
    PacketBuffer next = CEmulatorHarness::Request(0x90), nextReply {};
    ASSERT_TRUE(h.Manager().SendAndReceive(next.data(), nextReply.data(), 1, 1000));
    // The card never saw 0x92, and the counter holds only the 0x90 exchange.
    EXPECT_EQ(h.Emulator().WithState([](SEmuState& s) { return s.requestsByCode[0x92]; }), 0u);
    EXPECT_EQ(Requests(h.Emulator()), 1u);
}

TEST_F(DeviceManagerTest, RequestCodeFFAwaitsNothingAndFails)
{
    ASSERT_TRUE(h.Connect());
    test::CLogCapture log;
    // The card answers 0xFF with code 0x00 (0xFF plus one wraps in a byte), so no reply matches.
    PacketBuffer request = CEmulatorHarness::Request(0xFF), reply {};
    EXPECT_FALSE(h.Manager().SendAndReceive(request.data(), reply.data(), 2, 200));
    // Both 200 ms attempts time out, and the log prints the code in lower-case hex.
    EXPECT_EQ(log.Count("WaitTimeout. cmd=0xff"), 2u);
    EXPECT_EQ(Requests(h.Emulator()), 2u);
    // The card's replies (code 0x00) were delivered as unsolicited reports.
    ASSERT_TRUE(h.WaitForUnsolicited(2, 3000));
    for (const PacketBuffer& packet : h.Unsolicited())
        EXPECT_EQ(packet[0], 0x00);
}

TEST_F(DeviceManagerTest, CloseDuringRetriesEndsTheCallAndFreesTheSendLock)
{
    ASSERT_TRUE(h.Connect());
    h.Emulator().SetStopAnswering(true);
    auto pending = std::async(std::launch::async, [&] {
        PacketBuffer request = CEmulatorHarness::Request(0x94), reply {};
        // A thousand attempts of 100 ms would run about 100 seconds, far past the five seconds
        // allowed after Close.
        return h.Manager().SendAndReceive(request.data(), reply.data(), 1000, 100);
    });
    // At least two requests means the call is inside its retry loop when Close runs.
    ASSERT_TRUE(h.Emulator().WaitUntil([](const SEmuState& s) { return s.requests >= 2; }, 3000));
    h.Manager().Close();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(pending.get());
    const uint64_t sent = Requests(h.Emulator());
    // Fewer than 1000 requests shows that retrying stopped at Close.
    EXPECT_LT(sent, 1000u);

    h.Emulator().SetStopAnswering(false);
    // A new Open whose exchange succeeds shows the aborted call released the send lock.
    ASSERT_TRUE(h.Connect());
    PacketBuffer request = CEmulatorHarness::Request(0x90), reply {};
    EXPECT_TRUE(h.Manager().SendAndReceive(request.data(), reply.data(), 1, 1000));
}

TEST(DeviceManagerReports, OnlySixtyFourBytesOfALongReportAreCopied)
{
    emu::SEmuConfig config;
    config.inputReportLength = 128;
    config.outputReportLength = 65;
    // A harness of its own, since the report lengths differ from the fixture's.
    CEmulatorHarness h(config);
    h.Emulator().SetHandler(0x92, [](SEmuExchange& exchange, SEmuState&, std::mt19937&) {
        // Fills reply bytes 4 to 126 with their own index, so every copied byte shows where it
        // came from.
        for (size_t i = 4; i < 127; ++i)
            exchange.reply[i] = static_cast<uint8_t>(i);
    });
    ASSERT_TRUE(h.Connect());
    // A 65-byte output report gives 64-byte packets, and a 128-byte input report gives an input
    // length of 127.
    EXPECT_EQ(h.Protocol().GetPacketLength(), 64);
    EXPECT_EQ(h.Manager().GetDevice()->GetInputLength(), 127);

    uint8_t request[64] = { 0x92 };
    uint8_t reply[128];
    // 0xAA marks the bytes the manager must not touch.
    std::memset(reply, 0xAA, sizeof reply);
    ASSERT_TRUE(h.Manager().SendAndReceive(request, reply, 3, 1000));
    EXPECT_EQ(request[63], CheckByte(request, 63)); // L = 64: the check byte is byte 63
    EXPECT_EQ(reply[62], 62);
    // Bytes 64 to 127 keep 0xAA: only one 64-byte packet is copied into the reply, however long
    // the input report.
    for (int i = 64; i < 128; ++i)
        ASSERT_EQ(reply[i], 0xAA) << i;
    EXPECT_EQ(h.Emulator().WithState([](SEmuState& s) { return s.badCheckBytes; }), 0u);
}

TEST(DeviceManagerReports, OutputReportLongerThanThePacketBuffersIsRefused)
{
    emu::SEmuConfig config;
    config.outputReportLength = 100;
    CEmulatorHarness h(config);
    test::CLogCapture log;
    // A 100-byte output report cannot fit, so Connect fails while the transport stays attached, as
    // after any failed Open.
    EXPECT_FALSE(h.Connect());
    EXPECT_FALSE(h.Manager().IsOpen());
    EXPECT_NE(h.Manager().GetDevice(), nullptr);
    EXPECT_TRUE(log.Contains("does not fit the 64-byte packet buffers"));
}

TEST_F(DeviceManagerTest, ScramblerIsAppliedBeforeSealingAndUndoneOnTheReply)
{
    h.Emulator().SetHandler(0xB2, EchoPayload);
    CZanEasyEncrypt scrambler(321, 17, 9001, 99, kScrambleCount);
    std::vector<uint8_t> onWire;
    // Keeps the last packet sent to the emulator ('>') as it appears on the socket.
    h.Emulator().SetTraceHook([&](char direction, const uint8_t* packet, int length) {
        if (direction == '>')
            onWire.assign(packet, packet + length);
    });
    CCallbackProtocol protocol;
    protocol.SetEncrypt(&scrambler);
    ASSERT_TRUE(h.Connect(&protocol));
    PacketBuffer request = CEmulatorHarness::Request(0xB2), reply {};
    for (int i = 4; i < 39; ++i)
        request[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    ASSERT_TRUE(h.Manager().SendAndReceive(request.data(), reply.data(), 3, 1000));
    h.Disconnect(); // the trace hook's vector is read below
    // Zero bad check bytes on scrambled payloads means the check byte was computed after
    // scrambling.
    EXPECT_EQ(h.Emulator().WithState([](SEmuState& s) { return s.badCheckBytes; }), 0u);
    PacketBuffer plain {};
    plain[0] = 0xB2;
    for (int i = 4; i < 39; ++i)
        plain[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    ASSERT_EQ(onWire.size(), 40u);
    // The payload on the wire differs from the plain bytes, so scrambling did happen.
    EXPECT_NE(0, std::memcmp(onWire.data() + 4, plain.data() + 4, 35));
    // EchoPayload returned the scrambled bytes, and the manager undid the scrambling, giving back
    // the values 4 to 38.
    for (int i = 4; i < 39; ++i)
        EXPECT_EQ(reply[static_cast<size_t>(i)], i) << i;
}

TEST_F(DeviceManagerTest, SendNotReceive)
{
    PacketBuffer request = CEmulatorHarness::Request(0x90);
    // With no device attached, SendNotReceive fails.
    EXPECT_FALSE(h.Manager().SendNotReceive(request.data()));
    ASSERT_TRUE(h.Connect());
    EXPECT_TRUE(h.Manager().SendNotReceive(request.data()));
    // Nobody awaits the reply: it reaches the protocol.
    ASSERT_TRUE(h.WaitForUnsolicited(1, 3000));
    EXPECT_EQ(h.Unsolicited()[0][0], 0x91);
    // The check byte is written into the caller's buffer even though nothing waits for a reply.
    EXPECT_EQ(request[39], CheckByte(request.data(), 39));
}

// What the test waits for a call that should end at once (its own time-out
// is far longer): generous on a loaded machine, short of the time-out.
constexpr auto kPromptly = std::chrono::seconds(15);
// A per-attempt wait of 60 seconds, four times kPromptly, so a call that ends within kPromptly
// cannot have ended by time-out.
constexpr int kLongTimeoutMs = 60000;

TEST_F(DeviceManagerTest, VanishedCardFailsThePendingExchangeAtOnce)
{
    ASSERT_TRUE(h.Connect());
    h.Emulator().SetStopAnswering(true);
    test::CLogCapture log;
    auto pending = std::async(std::launch::async, [&] {
        PacketBuffer request = CEmulatorHarness::Request(0xB0), reply {};
        return h.Manager().SendAndReceive(request.data(), reply.data(), 3, kLongTimeoutMs);
    });
    ASSERT_TRUE(h.Emulator().WaitUntil([](const SEmuState& s) { return s.requests == 1; }, 5000));
    // Closing every emulator connection makes the transport's read return 0, which the manager
    // treats as the card being removed.
    h.Emulator().DisconnectAll();
    ASSERT_EQ(pending.wait_for(kPromptly), std::future_status::ready);
    EXPECT_FALSE(pending.get());
    // Closed as a removal: not open, lost, and every later exchange fails at once.
    EXPECT_FALSE(h.Manager().IsOpen());
    EXPECT_TRUE(h.Manager().IsLost());
    // After a removal the transport stays attached, and GetDevice still reports the path of the
    // card that went away.
    ASSERT_NE(h.Manager().GetDevice(), nullptr);
    EXPECT_EQ(h.Manager().GetDevice()->GetDevicePath(), h.DevicePath());
    auto later = std::async(std::launch::async, [&] {
        PacketBuffer request = CEmulatorHarness::Request(0x90), reply {};
        return h.Manager().SendAndReceive(request.data(), reply.data(), 3, kLongTimeoutMs);
    });
    ASSERT_EQ(later.wait_for(kPromptly), std::future_status::ready);
    EXPECT_FALSE(later.get());
    // Exactly one such line shows the receive loop stopped after the first zero-length read.
    EXPECT_EQ(log.Count(" CDeviceManager::RecvThreadProc() -- read return 0"), 1u) << "the loop kept reading";
    // Close clears the lost state and detaches the transport.
    h.Manager().Close();
    EXPECT_FALSE(h.Manager().IsLost());
    EXPECT_EQ(h.Manager().GetDevice(), nullptr);
    // The card comes back: a new Open works as before.
    h.Emulator().SetStopAnswering(false);
    ASSERT_TRUE(h.Connect());
    PacketBuffer request = CEmulatorHarness::Request(0x90), reply {};
    EXPECT_TRUE(h.Manager().SendAndReceive(request.data(), reply.data(), 1, 3000));
}

TEST_F(DeviceManagerTest, CloseWakesEveryWaiter)
{
    ASSERT_TRUE(h.Connect());
    h.Emulator().SetStopAnswering(true);
    // One sender waits for its reply, the other for the send lock.
    std::vector<std::future<bool>> senders;
    // Two senders: one holds the send lock and waits for a reply, and the other waits for the
    // lock.
    for (uint8_t code : { 0x92, 0x94 }) {
        senders.push_back(std::async(std::launch::async, [&, code] {
            PacketBuffer request = CEmulatorHarness::Request(code), reply {};
            return h.Manager().SendAndReceive(request.data(), reply.data(), 3, kLongTimeoutMs);
        }));
    }
    // At least one request has gone out, so one sender holds the lock while the emulator stays
    // silent.
    ASSERT_TRUE(h.Emulator().WaitUntil([](const SEmuState& s) { return s.requests >= 1; }, 5000));
    // Close runs on its own thread, so a Close that hangs shows up as a time-out instead of
    // blocking the test.
    auto closing = std::async(std::launch::async, [&] { h.Manager().Close(); });
    ASSERT_EQ(closing.wait_for(kPromptly), std::future_status::ready);
    for (std::future<bool>& sender : senders) {
        ASSERT_EQ(sender.wait_for(kPromptly), std::future_status::ready);
        // Both calls fail: the one waiting for a reply and the one queued for the lock.
        EXPECT_FALSE(sender.get());
    }
    EXPECT_FALSE(h.Manager().IsOpen());
}

} // namespace
} // namespace vy
