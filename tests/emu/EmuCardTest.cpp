// The emulated card with the product's definitions: it loads a built-in
// effect's values when the effect's number is written or chosen on the card,
// keeps packed words and their parts in one, and reports what changed.
#include "device/Packet.h"
#include "device/hid/SocketTransport.h"
#include "emu/EmuConsole.h"
#include "emu/EmuDefaults.h"
#include "emu/EmuServer.h"
#include "model/FolderResourceProvider.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace vy::emu {
namespace {

// Parameters of the product data: 0 effect number, 1 microphone volume (a
// card setting), 5 reverb level, 24 the electric-voice word with its parts
// 25 (switch, bit 0), 26 (key, bits 4..1) and 27 (scale, bits 7..5).
class EmuCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const CFolderResourceProvider product(test::SourceDir() + "/data/archive");
        ASSERT_TRUE(m_server.WithState([&](SEmuState& state) { return LoadProductDefaults(state, product); }));
        ASSERT_TRUE(m_server.Start(m_dir.File("card.sock")));
        ASSERT_TRUE(m_host.OpenDevice());
        ASSERT_TRUE(m_server.WaitForConnections(1, 2000));
    }
    // A 0x94 write of (number, value) items, answered before it returns.
    void Write(const std::vector<std::pair<int, int>>& items)
    {
        uint8_t packet[64] = { 0x94 };
        packet[4] = static_cast<uint8_t>(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            packet[5 + 3 * i] = static_cast<uint8_t>(items[i].first);
            packet[6 + 3 * i] = static_cast<uint8_t>((items[i].second >> 8) & 0x1F);
            packet[7 + 3 * i] = static_cast<uint8_t>(items[i].second & 0xFF);
        }
        const int length = m_host.GetOutputLength();
        packet[length - 2] = 1;
        packet[length - 1] = CheckByte(packet, static_cast<size_t>(length - 1));
        ASSERT_TRUE(m_host.Write(packet, length));
        const uint8_t* reply = nullptr;
        ASSERT_TRUE(m_host.Read(&reply, 2000));
        ASSERT_EQ(reply[0], 0x95);
    }
    int Value(int n)
    {
        return m_server.WithState([n](SEmuState& s) { return s.params[static_cast<size_t>(n)].Value(); });
    }
    bool Present(int n)
    {
        return m_server.WithState([n](SEmuState& s) { return s.params[static_cast<size_t>(n)].present; });
    }
    // The items of every parameter report until the one that ends a series.
    std::vector<std::pair<int, int>> ReportSeries()
    {
        std::vector<std::pair<int, int>> items;
        for (;;) {
            const uint8_t* packet = nullptr;
            if (!m_host.Read(&packet, 2000))
                return items;
            if (packet[0] != 0x9E)
                continue;
            for (int i = 0; i < packet[4]; ++i)
                items.emplace_back(packet[5 + 3 * i], (packet[6 + 3 * i] & 0x0F) << 8 | packet[7 + 3 * i]);
            if (packet[m_host.GetInputLength() - 2] != 0)
                return items;
        }
    }
    std::string Run(const std::string& line) { return RunConsoleCommand(m_server, line); }

    test::CTempDir m_dir;
    CEmuServer m_server;
    CSocketTransport m_host { m_dir.File("card.sock") };
};

TEST_F(EmuCardTest, WritingABuiltInEffectsNumberLoadsItsValuesAndKeepsTheCardsSettings)
{
    Write({ { 1, 55 } }); // the microphone volume, a setting of the card
    Write({ { 0, 4 } }); // 电音: reverb 20, electric voice on
    EXPECT_EQ(Value(0), 4);
    EXPECT_EQ(Value(5), 20);
    EXPECT_EQ(Value(24), 0x01);
    EXPECT_EQ(Value(1), 55);
    Write({ { 0, 1 }, { 5, 77 } }); // 唱歌, then a value of the same series
    EXPECT_EQ(Value(5), 77);
    EXPECT_EQ(Value(6), 55);
    EXPECT_EQ(Value(24), 0x00);
    // A personal effect's number (0xF0 | base) loads nothing: its values travel with it.
    Write({ { 0, 0xF1 } });
    EXPECT_EQ(Value(5), 77);
    // The parts are no parameters of the card: only their word is.
    for (int n : { 25, 26, 27 })
        EXPECT_FALSE(Present(n)) << n;
}

TEST_F(EmuCardTest, PackedWordsAndTheirPartsAreOne)
{
    Write({ { 24, 0x25 } }); // on, D, minor
    EXPECT_EQ(Run("params").find("25=1 (in 24)\n26=2 (in 24)\n27=1 (in 24)\n") != std::string::npos, true)
        << Run("params");
    // A part written on its own lands in its field, masked to its width.
    Write({ { 26, 4 } });
    EXPECT_EQ(Value(24), 0x29);
    Write({ { 27, 0xFF } });
    EXPECT_EQ(Value(24), 0xE9);
    // A knob on a part: the card reports the word.
    EXPECT_EQ(Run("knob 25 0"), "parameter 25 = 0 reported\n");
    EXPECT_EQ(ReportSeries(), (std::vector<std::pair<int, int>> { { 24, 0xE8 } }));
    EXPECT_EQ(Run("custom 1 26=11"), "custom slot 1 changed\n");
    EXPECT_NE(Run("slot 1").find("26=11 (in 24)\n"), std::string::npos) << Run("slot 1");
}

TEST_F(EmuCardTest, ChoosingAnEffectOnTheCardReportsTheNumberAndEveryValueThatChanged)
{
    Write({ { 0, 0 } }); // 原声
    EXPECT_EQ(Run("knob 0 4"), "parameter 0 = 4 reported\n"); // 电音 chosen on the card
    const std::vector<std::pair<int, int>> items = ReportSeries();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), std::make_pair(0, 4));
    const std::map<int, int> reported(items.begin(), items.end());
    // 原声 -> 电音: reverb on at 20, room 35, type 2, treble bands, electric voice on.
    const std::map<int, int> expected { { 0, 4 }, { 4, 1 }, { 5, 20 }, { 6, 35 }, { 7, 12 }, { 8, 15 }, { 9, 2 },
        { 19, 13 }, { 20, 14 }, { 21, 14 }, { 22, 13 }, { 24, 1 } };
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(items.size(), expected.size()); // more than one packet holds: the series ends once
    // The same effect again changes nothing but is still reported.
    EXPECT_EQ(Run("knob 0 4"), "parameter 0 = 4 reported\n");
    EXPECT_EQ(ReportSeries(), (std::vector<std::pair<int, int>> { { 0, 4 } }));
}

} // namespace
} // namespace vy::emu
