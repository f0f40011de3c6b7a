// px40ctl --json: each command's document parsed and checked against what
// the emulated card, the file or the cloud service holds.
#include "Px40ctlRun.h"

#include "audio/WaveFile.h"
#include "base/HotkeyRegistrar.h"
#include "base/HotkeyText.h"
#include "emu/EmuCommandSet.h"
#include "emu/EmuDefaults.h"
#include "emu/EmuServer.h"
#include "model/Definitions.h"
#include "model/FolderResourceProvider.h"
#include "protocol/ParamItems.h"
#include "protocol/VYAudioProtocol.h"
#include "store/SoundPadStore.h"
#include "tests/cloud/CloudServiceProcess.h"
#include "tests/protocol/SavedWorkspace.h"
#include "tests/protocol/WorkspaceFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <tuple>

namespace vy::test {
namespace {

// A JSON text as jsoncpp reads it; null (and a failure) when it is not JSON.
Json::Value ParseJson(const std::string& text)
{
    // failIfExtra makes any text after the first document an error, so two documents in one output
    // fail to parse.
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    // On failure the returned value is null, and the reader's errors are printed with the text.
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << "\n" << text;
    return value;
}

// The run succeeded and printed exactly one document on one line.
Json::Value Document(const SProgramRun& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The only newline must be the last character. "{}\n" passes, while "{}\n{}\n" and "{}" fail.
    EXPECT_TRUE(!run.out.empty() && run.out.back() == '\n' && run.out.find('\n') == run.out.size() - 1) << run.out;
    return ParseJson(run.out);
}

// The JSON lines of a streaming command's output file (its messages to
// standard error, "px40ctl: ...", share the file).
std::vector<Json::Value> JsonLines(const std::string& text)
{
    std::vector<Json::Value> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Lines with this prefix are the tool's messages to standard error, which share the file.
        // Every other line must be JSON.
        if (line.rfind("px40ctl: ", 0) == 0)
            continue;
        lines.push_back(ParseJson(line));
    }
    return lines;
}

// Runs an emulated card on a socket file in a temporary folder, loaded with the product's defaults
// and known version and type numbers. Device() is the "emu:" path that --device accepts.
class JsonDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CFolderResourceProvider resources(SourceDir() + "/data/archive");
        CDefinitions defs;
        EffectRecord current;
        // The definitions come from data/archive, and LoadAll also fills in the current effect.
        ASSERT_TRUE(defs.LoadAll(resources, "effect", current));
        m_server.WithState([&](emu::SEmuState& state) {
            emu::LoadProductDefaults(state, defs, current);
            // The expected info shows hardware 23 as "V2.3" and firmware 7 as "V0.7".
            state.hardwareVersion = 23;
            state.firmwareVersion = 7;
            state.deviceType = 2;
        });
        // The folder must exist before the server creates its socket in it.
        std::filesystem::create_directories(Folder());
        ASSERT_TRUE(m_server.Start(Socket()));
    }
    std::string Folder() const { return m_dir.Path() + "/emu"; }
    std::string Socket() const { return Folder() + "/card.sock"; }
    std::string Device() const { return "emu:" + Socket(); }

    CTempDir m_dir;
    emu::CEmuServer m_server;
};

TEST_F(JsonDeviceTest, InfoAndParamsGiveTheCardsValues)
{
    const Json::Value info = Document(Px40ctl({ "device", "info", "--json", "--device", Device() }));
    const std::pair<const char*, Json::Value> expected[] = {
        { "hardware", "V2.3" },
        { "hardware_number", 23 },
        { "firmware", "V0.7" },
        { "firmware_number", 7 },
        { "type", DeviceTypeName(2) },
        { "type_number", 2 },
    };
    // Comparing the key count makes any extra key in the document a failure.
    EXPECT_EQ(info.size(), std::size(expected)) << info;
    for (const auto& [key, value] : expected)
        EXPECT_EQ(info[key], value) << key << ": " << info;

    // Turning the knobs sets parameters 5 and 13 on the card, so the output must show values that
    // differ from the defaults.
    ASSERT_TRUE(m_server.TurnKnob(5, 42));
    ASSERT_TRUE(m_server.TurnKnob(13, 300));
    const Json::Value params = Document(Px40ctl({ "device", "params", "--json", "--device", Device() }));
    ASSERT_TRUE(params.isArray()) << params;
    // The same facts as the text: every NUMBER=VALUE line, in its order.
    const SProgramRun text = Px40ctl({ "device", "params", "--device", Device() });
    std::string fromJson;
    for (const Json::Value& param : params) {
        ASSERT_TRUE(param["number"].isInt() && param["value"].isInt()) << param;
        fromJson += std::to_string(param["number"].asInt()) + "=" + std::to_string(param["value"].asInt()) + "\n";
    }
    // The JSON gives the same pairs, in the same order, as the text form prints as NUMBER=VALUE
    // lines.
    EXPECT_EQ(fromJson, text.out);
    // And the card's own: the values of the parameters it keeps as they are
    // (not those packed into another's word).
    std::map<int, int> byNumber;
    for (const Json::Value& param : params)
        byNumber[param["number"].asInt()] = param["value"].asInt();
    EXPECT_EQ(byNumber[5], 42);
    EXPECT_EQ(byNumber[13], 300);
    m_server.WithState([&](emu::SEmuState& state) {
        std::set<int> packed;
        // Both the packed part and the parameter carrying it are left out. Their printed values
        // are not compared with the raw state.
        for (const emu::SEmuMergedPart& part : state.product.mergedParts)
            packed.insert({ part.param, part.carrier });
        int compared = 0;
        for (const auto& [number, value] : byNumber) {
            // Numbers outside state.params are skipped as well, which keeps the index in range.
            if (packed.count(number) || number < 0 || number >= emu::kEmuParamCount)
                continue;
            EXPECT_EQ(value, state.params[static_cast<size_t>(number)].Value()) << number;
            ++compared;
        }
        // Requiring more than 20 compared parameters keeps the skips from emptying the check.
        EXPECT_GT(compared, 20);
    });
}

TEST_F(JsonDeviceTest, ListNamesTheEmulatorsPresent)
{
    // A second emulator with other ids and report lengths: listed with --all only.
    emu::SEmuConfig other;
    // These ids and report lengths differ from the default configuration's, so only --all lists
    // this emulator.
    other.vendorId = 0x1234;
    other.productId = 0x5678;
    other.inputReportLength = 33;
    other.outputReportLength = 17;
    emu::CEmuServer second(other);
    ASSERT_TRUE(second.Start(Folder() + "/other.sock"));
    // PX40_EMU_DIR tells the tool which folder to search for emulator sockets. Both sockets are in
    // Folder().
    const std::vector<std::string> environment = { "PX40_EMU_DIR=" + Folder() };
    // A default configuration supplies the ids and lengths the card emulator uses.
    const emu::SEmuConfig px40;

    struct SCase {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::tuple<std::string, int, int, int, int>> devices; // socket, ids, lengths
    };
    // Without --all only the default card is listed. With it, both are listed, and the expected
    // order puts the default socket first.
    const SCase cases[] = {
        { "PX40 cards", { "device", "list", "--json" },
            { { Socket(), px40.vendorId, px40.productId, px40.inputReportLength, px40.outputReportLength } } },
        { "every device", { "device", "list", "--all", "--json" },
            { { Socket(), px40.vendorId, px40.productId, px40.inputReportLength, px40.outputReportLength },
                { Folder() + "/other.sock", 0x1234, 0x5678, 33, 17 } } },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The emulators only: --all lists the machine's own HID devices too.
        Json::Value list(Json::arrayValue);
        // Only "emu:" paths are kept, since the machine's own devices vary.
        for (const Json::Value& device : Document(Px40ctl(c.arguments, environment)))
            if (device["path"].asString().rfind("emu:", 0) == 0)
                list.append(device);
        ASSERT_EQ(list.size(), c.devices.size()) << list;
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const auto& [socket, vendor, product, input, output] = c.devices[i];
            // The path must contain the socket file's path.
            EXPECT_NE(list[i]["path"].asString().find(socket), std::string::npos) << list[i];
            EXPECT_EQ(list[i]["vendor_id"], vendor) << list[i];
            EXPECT_EQ(list[i]["product_id"], product) << list[i];
            EXPECT_EQ(list[i]["input_report_length"], input) << list[i];
            EXPECT_EQ(list[i]["output_report_length"], output) << list[i];
        }
        // The path is the one the text gives, and --device takes.
        const std::vector<std::string> withoutJson(c.arguments.begin(), c.arguments.end() - 1);
        const std::string text = Px40ctl(withoutJson, environment).out;
        // The text must give the same path, followed by a space.
        EXPECT_NE(text.find(list[0]["path"].asString() + " "), std::string::npos) << text;
    }
}

// A failure keeps its message and exit code, and prints no document.
TEST_F(JsonDeviceTest, FailuresPrintNoDocument)
{
    CTempDir empty;
    // The emulator search points at an empty folder, so no card is found.
    const std::vector<std::string> noEmulators = { "PX40_EMU_DIR=" + empty.Path(), "PX40_USB_ID=0001:0001" };
    // This socket path does not exist.
    const std::string gone = "emu:" + empty.File("none.sock");
    struct SCase {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
    };
    // The bad URL exits with 2 and the other failures exit with 1. Port 1 on the loopback address
    // has nothing listening, which gives the connection error.
    const SCase cases[] = {
        { "no card to list", { "device", "list", "--json" }, 1, "no PX40 found" },
        { "info of no card", { "device", "info", "--json", "--device", gone }, 1, "no emulator answers" },
        { "params of no card", { "device", "params", "--json", "--device", gone }, 1, "no emulator answers" },
        { "pads of no file", { "pads", "show", "--json", empty.File("mood.db") }, 1, "no sound pad file" },
        { "workspace of no file", { "workspace", "show", "--json", "--user-dir", empty.Path() }, 1,
            "no settings file" },
        { "wav-info of no file", { "wav-info", "--json", empty.File("a.wav") }, 1, "refused" },
        { "cloud with a bad URL", { "cloud", "effects", "--json", "--base-url", "ftp://x" }, 2, "--base-url must be" },
        { "cloud with no service", { "cloud", "sound-categories", "--json", "--base-url", "http://127.0.0.1:1/tuning" },
            1, "Couldn't connect" },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SProgramRun run = Px40ctl(c.arguments, noEmulators);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // A failure must print nothing to standard output.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST_F(JsonDeviceTest, MonitorPrintsAReportALine)
{
    const std::string out = m_dir.File("monitor.out");
    // The monitor runs as a child process whose output goes to the file named by out.
    CChildProcess monitor({ BuiltProgram("tools/px40ctl/px40ctl"), "device", "monitor", "--json", "--device", Device(),
                              "--data", DefinitionsFolder() },
        out);
    ASSERT_TRUE(monitor.Started());
    // Waits until the monitor has taken control of the card and finished one link exchange, so the
    // events below are not missed.
    ASSERT_TRUE(m_server.WaitUntil(
        [](const emu::SEmuState& state) { return state.controlled && state.linkExchanges == 1; }, 5000));
    ASSERT_TRUE(m_server.TurnKnob(5, 42));
    // Pushes a 40-byte level report carrying the levels 30 and 60.
    m_server.Push(emu::BuildLevelReport({ 30, 60 }, 40).data(), 40);
    // Changing custom effect 1, with parameter 5 set to 1, produces the custom_effects_changed
    // event.
    ASSERT_TRUE(m_server.ChangeCustomEffect(1, { { 5, 1 } }));
    // That event is expected last, so waiting for it gives the earlier lines time to be written.
    const std::string printed = ReadWhenContains(out, "custom_effects_changed", 5000);
    // SIGINT is the monitor's normal way to stop, so it must exit cleanly with code 0.
    const int status = monitor.Stop(SIGINT);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Json::Value knob(Json::objectValue);
    knob["event"] = "param";
    knob["number"] = 5;
    // The name is parameter 5's name from the definitions given with --data.
    knob["name"] = "混响音量";
    knob["value"] = 42;
    Json::Value levels(Json::objectValue);
    levels["event"] = "levels";
    levels["levels"].append(30);
    levels["levels"].append(60);
    Json::Value changed(Json::objectValue);
    changed["event"] = "custom_effects_changed";
    const std::vector<Json::Value> lines = JsonLines(printed);
    // Each expected object must match a whole line, so a missing or extra key fails. The order of
    // the lines and any other lines do not matter.
    for (const Json::Value& expected : { knob, levels, changed })
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << printed;
}

TEST_F(JsonDeviceTest, WatchPrintsAnArrivalAndARemovalALine)
{
    CTempDir folder;
    // The variable is set in this process, and the child inherits it. The folder starts empty, so
    // only the late emulator can appear.
    CScopedEnv emulators("PX40_EMU_DIR", folder.Path());
    const std::string out = m_dir.File("watch.out");
    CChildProcess watch({ BuiltProgram("tools/px40ctl/px40ctl"), "device", "watch", "--json" }, out);
    ASSERT_TRUE(watch.Started());
    // The emulator starts only after the watcher reports that it is watching, so its arrival
    // cannot be missed.
    ASSERT_NE(ReadWhenContains(out, "px40ctl: watching", 5000).find("px40ctl: watching"), std::string::npos);
    const std::string socket = folder.File("late.sock");
    {
        emu::CEmuServer late;
        ASSERT_TRUE(late.Start(socket));
        // Waiting for the arrival before the emulator stops ensures both events are printed.
        ReadWhenContains(out, "arrived", 5000);
    }
    const std::string printed = ReadWhenContains(out, "removed", 5000);
    watch.Stop(SIGINT);

    const std::vector<Json::Value> lines = JsonLines(printed);
    // Exactly two JSON lines: one arrival and one removal.
    ASSERT_EQ(lines.size(), 2u) << printed;
    const char* events[] = { "arrived", "removed" };
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i]["event"], events[i]) << lines[i];
        EXPECT_NE(lines[i]["path"].asString().find(socket), std::string::npos) << lines[i];
    }
}

TEST(Px40ctlJson, PadsShowGivesTheFilesPads)
{
    const std::string file = SourceDir() + "/tests/data/store/mood_windows.db";
    CSoundPadStore store;
    // The store reads the same file and supplies every expected value.
    ASSERT_TRUE(store.LoadFile(file));
    const Json::Value pads = Document(Px40ctl({ "pads", "show", "--json", file }));
    EXPECT_EQ(pads["file"], file);
    EXPECT_EQ(pads["volume"], store.GetVolume());
    const std::pair<const char*, const std::vector<SoundItem>*> lists[] = {
        { "favorites", &store.GetFavorites() },
        { "local", &store.GetLocalItems() },
        { "downloaded", &store.GetDownloadedItems() },
    };
    size_t items = 0;
    for (const auto& [key, list] : lists) {
        SCOPED_TRACE(key);
        ASSERT_EQ(pads[key].size(), list->size()) << pads[key];
        for (size_t i = 0; i < list->size(); ++i) {
            const SoundItem& item = (*list)[i];
            const Json::Value& entry = pads[key][static_cast<Json::ArrayIndex>(i)];
            // index is the item's position within its list.
            EXPECT_EQ(entry["index"], static_cast<int>(i));
            EXPECT_EQ(entry["name"], item.Name());
            EXPECT_EQ(entry["path"], item.Path());
            // A cloud id of 0 is printed as null.
            EXPECT_EQ(entry["cloud_id"], item.cloudId ? Json::Value(item.cloudId) : Json::Value());
            // Only favourites carry a hotkey, null when unset. The other lists omit the key
            // entirely.
            if (std::string(key) == "favorites")
                EXPECT_EQ(entry["hotkey"], item.hotkey ? Json::Value(HotkeyText(item.hotkey)) : Json::Value());
            else
                EXPECT_FALSE(entry.isMember("hotkey"));
            ++items;
        }
    }
    // The file must have items, or the loop would check nothing.
    EXPECT_GT(items, 0u);
    const SoundItem& last = store.GetLastPlayed();
    // With no name and no path there is no last played item, and the document gives null.
    if (last.Name().empty() && last.Path().empty()) {
        EXPECT_TRUE(pads["last_played"].isNull());
    } else {
        EXPECT_EQ(pads["last_played"]["name"], last.Name());
        EXPECT_EQ(pads["last_played"]["seconds"], store.GetLastTotal());
    }
    // This counts the damaged items skipped while loading.
    EXPECT_EQ(pads["skipped_damaged"], store.GetLoadReport().damaged);
}

TEST(Px40ctlJson, WorkspaceShowGivesTheSettingsFilesEffects)
{
    CTempDir dir;
    // SSavedWorkspace writes a settings file under dir, and records the hotkey and personal effect
    // number it saved.
    SSavedWorkspace saved(dir.Path());
    ASSERT_TRUE(saved.ok);
    const std::string res = dir.Path() + "/data/res";
    CVYAudioProtocol& workspace = saved.workspace;
    const uint32_t hotkey = saved.hotkey;
    const int32_t mine = saved.personalNumber;

    const Json::Value shown
        = Document(Px40ctl({ "workspace", "show", "--json", "--user-dir", dir.Path(), "--data", DefinitionsFolder() }));
    // The settings file is data/res/data.db under the user folder.
    EXPECT_EQ(shown["settings_file"], res + "/data.db");
    EXPECT_EQ(shown["current_effect"]["name"], workspace.Effects()[2].Name());
    EXPECT_EQ(shown["current_effect"]["index"], workspace.Effects()[2].index);
    EXPECT_EQ(shown["current_effect"]["kind"], "built-in");

    const Json::Value& slots = shown["device_custom_slots"];
    ASSERT_EQ(slots.size(), static_cast<Json::ArrayIndex>(workspace.DeviceCustomEffectCount())) << slots;
    for (Json::ArrayIndex s = 0; s < slots.size(); ++s) {
        // The device's custom slots follow the default effects in Effects(): slot s is at
        // DefaultEffectCount() + s, and its number is the same.
        const EffectRecord& record = workspace.Effects()[static_cast<size_t>(workspace.DefaultEffectCount()) + s];
        EXPECT_EQ(slots[s]["slot"], static_cast<int>(s));
        EXPECT_EQ(slots[s]["number"], workspace.DefaultEffectCount() + static_cast<int32_t>(s));
        EXPECT_EQ(slots[s]["name"], record.Name());
        EXPECT_EQ(slots[s]["effect_number"], record.Value(workspace.EffectNumberParam()));
        EXPECT_EQ(slots[s]["stored"], false); // none written: the defaults
    }

    const Json::Value& myEffects = shown["my_effects"];
    ASSERT_EQ(myEffects.size(), workspace.MyEffects().size()) << myEffects;
    for (Json::ArrayIndex s = 0; s < myEffects.size(); ++s) {
        const EffectRecord& record = workspace.MyEffects()[s];
        EXPECT_EQ(myEffects[s]["empty"], record.empty != 0) << s;
        // An empty slot has a null name.
        EXPECT_EQ(myEffects[s]["name"], record.empty ? Json::Value() : Json::Value(record.Name())) << s;
    }
    // Slot 4 holds the personal effect that SSavedWorkspace saved, with its number and hotkey.
    EXPECT_EQ(myEffects[4]["name"], "深夜电台");
    EXPECT_EQ(myEffects[4]["number"], mine);
    EXPECT_EQ(myEffects[4]["effect_number"], workspace.MyEffects()[4].Value(workspace.EffectNumberParam()));
    EXPECT_EQ(myEffects[4]["hotkey"], HotkeyText(hotkey));

    // Only the personal effect has a hotkey.
    ASSERT_EQ(shown["effect_hotkeys"].size(), 1u) << shown["effect_hotkeys"];
    EXPECT_EQ(shown["effect_hotkeys"][0]["number"], mine);
    EXPECT_EQ(shown["effect_hotkeys"][0]["hotkey"], HotkeyText(hotkey));
    EXPECT_EQ(shown["effect_hotkeys"][0]["effect"], "深夜电台");
    EXPECT_EQ(shown["effect_files"].size(), workspace.EffectFiles().size());
    EXPECT_EQ(shown["downloads_skipped"], 0);
    // Definitions loaded without problems give an empty array, not a missing key.
    EXPECT_EQ(shown["definition_notes"], Json::Value(Json::arrayValue));
}

// A WAV file of the given format holding `dataBytes` bytes of silence.
std::string WaveBytes(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes)
{
    std::string bytes;
    // Writes size bytes little-endian, lowest byte first. For example, put(16, 4) appends 10 00 00
    // 00 in hex.
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // The block align is bytes per frame: stereo at 16 bits gives 4.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    bytes += "RIFF";
    // The RIFF size is 36 + data: 4 for "WAVE", 24 for the fmt chunk, and 8 for the data chunk's
    // header.
    put(36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    // Format tag 1 is PCM. The fmt body is 16 bytes long.
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    // Average bytes per second is rate × align. For example, 48000 × 4 = 192000.
    put(rate * align, 4);
    put(align, 2);
    put(bits, 2);
    bytes += "data";
    put(dataBytes, 4);
    bytes += std::string(dataBytes, '\0');
    return bytes;
}

TEST(Px40ctlJson, WavInfoGivesTheReadersFormat)
{
    CTempDir dir;
    struct SCase {
        const char* name;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t dataBytes;
        double seconds;
    };
    // Duration is data / (rate × align). 88200 / 88200 = 1.0, 96000 / 192000 = 0.5, and 12345 /
    // 8000 = 1.543125, which rounds to 1.543.
    const SCase cases[] = {
        { "mono 16 bits", 1, 44100, 16, 88200, 1.0 },
        { "stereo 48 kHz", 2, 48000, 16, 96000, 0.5 },
        { "8 bits, a part of a millisecond rounded", 1, 8000, 8, 12345, 1.543 },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".wav");
        WriteFileBytes(file, WaveBytes(c.channels, c.rate, c.bits, c.dataBytes));
        CWaveFile wave;
        WaveFormatEx format;
        // The expected header fields come from CWaveFile's own reading, so the tool must agree
        // with that reader.
        ASSERT_TRUE(wave.OpenReadOnly(file, &format)) << wave.LastErrorText();
        const Json::Value info = Document(Px40ctl({ "wav-info", "--json", file }));
        const std::pair<const char*, Json::Value> expected[] = {
            { "format", "PCM" },
            { "channels", c.channels },
            { "sample_rate", static_cast<int>(c.rate) },
            { "bits_per_sample", c.bits },
            { "average_bytes_per_second", static_cast<int>(format.avgBytesPerSec) },
            { "block_align", format.blockAlign },
            { "data_length", static_cast<int>(c.dataBytes) },
            { "duration_seconds", c.seconds },
            { "header_length", static_cast<int>(wave.GetHeaderLength()) },
        };
        EXPECT_EQ(info.size(), std::size(expected)) << info;
        for (const auto& [key, value] : expected)
            EXPECT_EQ(info[key], value) << key << ": " << info;
    }
}

TEST(Px40ctlJson, CloudListingsGiveTheServicesRecords)
{
    CTempDir content;
    // Each file is served by the local service. {server} stands for its address in URLs.
    WriteContentFile(content.Path(), "effects/17.json",
        R"([{"id": 3001, "categoryName": "混响", "soundName": "温暖 \"大厅\"", "url": "{server}/files/a.bin"},
            {"id": 3002, "categoryName": "搞怪", "soundName": "Rock\tRobot", "url": "{server}/files/b.bin"}])");
    WriteContentFile(content.Path(), "sound-categories.json",
        R"([{"id": 1, "categoryName": "搞笑"}, {"id": 3, "categoryName": "Fun & Games"}])");
    WriteContentFile(
        content.Path(), "sounds/3.json", R"([{"id": 101, "name": "大笑", "url": "{server}/files/c.mp3"}])");
    // An id given as the string "2" comes out as the number 2.
    WriteContentFile(content.Path(), "effect-categories.json", R"([{"id": "2", "categoryName": "女声"}])");
    WriteContentFile(content.Path(), "param-groups/18.json",
        R"([{"id": "1", "paramList": [{"id": "11", "bitNum": 8, "paramNo": 14}, {"id": "12", "bitNum": 4, "paramNo": 9999}]}])"); // 9999: no such parameter, the slot stays empty
    // The service serves the content folder.
    CCloudServiceProcess service(content.Path());
    ASSERT_TRUE(service.Running());
    const std::string server = service.ServerUrl();

    struct SCase {
        const char* name;
        std::vector<std::string> arguments;
        std::string expected; // JSON; {server} is the service's address
    };
    // Fields are renamed: categoryName becomes category or name, soundName becomes name, and
    // bitNum and paramNo become bit_num and param_no. The empty slot gives id 0, bit_num 0 and a
    // null param_no.
    const SCase cases[] = {
        { "effects", { "effects" },
            R"([{"id": 3001, "category": "混响", "name": "温暖 \"大厅\"", "url": "{server}/files/a.bin"},
                {"id": 3002, "category": "搞怪", "name": "Rock\tRobot", "url": "{server}/files/b.bin"}])" },
        { "sound categories", { "sound-categories" },
            R"([{"id": 1, "name": "搞笑"}, {"id": 3, "name": "Fun & Games"}])" },
        { "sounds", { "sounds", "3" }, R"([{"id": 101, "name": "大笑", "url": "{server}/files/c.mp3"}])" },
        { "effect categories", { "effect-categories" }, R"([{"id": 2, "name": "女声"}])" },
        { "parameter groups", { "param-groups" },
            R"([{"group_id": 1, "slot": 0, "id": 11, "bit_num": 8, "param_no": 14},
                {"group_id": 1, "slot": 1, "id": 0, "bit_num": 0, "param_no": null}])" },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = { "cloud" };
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Every command gets --json and the service's base URL.
        arguments.insert(arguments.end(), { "--json", "--base-url", service.BaseUrl() });
        std::string expected = c.expected;
        // Replaces each 8-character {server} with the running service's address.
        for (size_t at; (at = expected.find("{server}")) != std::string::npos;)
            expected.replace(at, 8, server);
        // Both sides are parsed, so spacing and key order do not matter.
        EXPECT_EQ(Document(Px40ctl(arguments)), ParseJson(expected));
    }
}

} // namespace
} // namespace vy::test
