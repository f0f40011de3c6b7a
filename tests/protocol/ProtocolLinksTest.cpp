// The protocol object's links: what Init and Start need, and that a missing
// one stops them instead of being looked up elsewhere.
#include "protocol/ProtocolLinks.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/protocol/WorkspaceFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace vy::test {
namespace {

// Stand-ins only compared with null: MissingLinks never calls through them.
template <class T> T* Dummy()
{
    // Each T gets its own static byte, so every link is non-null; the pointers are never
    // dereferenced.
    alignas(std::max_align_t) static char storage[1];
    return reinterpret_cast<T*>(storage);
}

// Fills the five links that MissingLinks checks; the optional ones are left at their defaults.
SProtocolLinks AllRequired()
{
    SProtocolLinks links;
    links.settings = Dummy<CSettingsFile>();
    links.rules = Dummy<RuleSet>();
    links.loop = Dummy<IUiLoop>();
    links.notifyCenter = Dummy<SNotifyCenter>();
    links.deviceManager = Dummy<ICommDeviceMgmt>();
    return links;
}

TEST(ProtocolLinks, MissingLinksByUse)
{
    struct SCase {
        const char* name;
        std::function<void(SProtocolLinks&)> remove;
        std::vector<std::string> missingForInit;
        std::vector<std::string> missingForStart;
    };
    // Init needs only the settings file and the rule set; Start needs those two plus the UI loop,
    // notification center and device manager, and the names come back in that order.
    const SCase cases[] = {
        { "all required given", [](SProtocolLinks&) {}, {}, {} },
        { "no settings file", [](SProtocolLinks& l) { l.settings = nullptr; }, { "settings file" },
            { "settings file" } },
        { "no rules", [](SProtocolLinks& l) { l.rules = nullptr; }, { "rule set" }, { "rule set" } },
        { "no UI loop", [](SProtocolLinks& l) { l.loop = nullptr; }, {}, { "UI loop" } },
        { "no notification center", [](SProtocolLinks& l) { l.notifyCenter = nullptr; }, {},
            { "notification center" } },
        { "no device manager", [](SProtocolLinks& l) { l.deviceManager = nullptr; }, {}, { "device manager" } },
        { "nothing", [](SProtocolLinks& l) { l = {}; }, { "settings file", "rule set" },
            { "settings file", "rule set", "UI loop", "notification center", "device manager" } },
    };
    for (const SCase& c : cases) {
        // Each case starts from a complete set, so only the links its remove step clears can be
        // reported.
        SProtocolLinks links = AllRequired();
        c.remove(links);
        EXPECT_EQ(MissingLinks(links, ELinkUse::kInit), c.missingForInit) << c.name;
        EXPECT_EQ(MissingLinks(links, ELinkUse::kStart), c.missingForStart) << c.name;
    }
}

TEST(ProtocolLinks, OptionalLinksAreNeverMissing)
{
    SProtocolLinks links = AllRequired();
    links.hotkeyRegistrar = nullptr;
    links.appHotkeys = nullptr;
    links.reconnector = nullptr;
    // Nulling every optional link still leaves nothing missing for Start.
    EXPECT_TRUE(MissingLinks(links, ELinkUse::kStart).empty());
}

class ProtocolLinksWorkspace : public WorkspaceTest { };

// Without links the workspace neither loads nor starts, and says why.
TEST_F(ProtocolLinksWorkspace, InitAndStartRefuseWithoutTheirLinks)
{
    // Only the resources are configured and no links are set, so Init fails, loads no parameter
    // definitions and logs both missing links.
    CVYAudioProtocol ws;
    SWorkspaceConfig config;
    config.resources = &m_resources;
    ws.SetWorkspaceConfig(config);
    CLogCapture log;
    EXPECT_FALSE(ws.Init());
    EXPECT_TRUE(ws.ParamDefs().empty());
    EXPECT_TRUE(log.Contains("the workspace cannot load: no settings file, rule set linked"));

    CSettingsFile settings;
    ASSERT_TRUE(settings.Open(m_settingsPath));
    SProtocolLinks links;
    links.settings = &settings;
    links.rules = &m_rules;
    // With only the settings file and rules linked, Start refuses and names the other three, while
    // Init now succeeds.
    ASSERT_TRUE(ws.SetLinks(links));
    EXPECT_FALSE(ws.Start());
    EXPECT_FALSE(ws.IsStarted());
    EXPECT_TRUE(log.Contains("the protocol cannot start: no UI loop, notification center, device manager linked"));
    EXPECT_TRUE(ws.Init()); // the workspace alone loads with what it has
    EXPECT_FALSE(ws.ParamDefs().empty());
}

// The links stay as given while the workspace is started: another set is
// refused until Release.
TEST_F(ProtocolLinksWorkspace, LinksAreFixedWhileStarted)
{
    CTestWorkspace& ws = StartWorkspace(false);
    ASSERT_TRUE(ws.IsStarted());
    // While the workspace is started, another set of links is refused and the current ones stay as
    // they are.
    EXPECT_FALSE(ws.SetLinks({}));
    EXPECT_EQ(ws.Links().settings, m_settings.get());
    EXPECT_EQ(ws.DeviceManager(), &m_harness.Manager());
    ws.Release();
    EXPECT_FALSE(ws.IsStarted());
    // After Release the empty set is accepted and the device manager link is cleared.
    EXPECT_TRUE(ws.SetLinks({}));
    EXPECT_EQ(ws.DeviceManager(), nullptr);
}

} // namespace
} // namespace vy::test
