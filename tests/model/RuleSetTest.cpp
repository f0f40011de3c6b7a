/*
 * Checks how a RuleSet reads its rule document, through LoadText for text or Load through a
 * resource provider. Sections are picked by their Name attribute under a VyAudio root and a Rule
 * element. Values come from attributes and child items, and whatever the document omits keeps the
 * reset values that ExpectResetValues lists. Every load starts from those reset values, so nothing
 * from an earlier load survives a later or failed one. Other tests cover clamping, effect rules
 * keyed by number, the override by model name, and the single process-wide instance.
 */
#include "model/RuleSet.h"
#include "model/FolderResourceProvider.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using vy::RuleSet;

namespace {

// Wraps the given sections in the VyAudio root and Rule element that a load requires.
std::string RuleDocument(const std::string& sections)
{
    return "<?xml version=\"1.0\"?><VyAudio><Rule>" + sections + "</Rule></VyAudio>";
}

// The values a RuleSet holds before any load, and after a load without the matching sections.
void ExpectResetValues(const RuleSet& rules)
{
    EXPECT_EQ(rules.SwitchAfterDeviceSave(), 0);
    EXPECT_EQ(rules.SwitchAfterMySave(), 0);
    EXPECT_TRUE(rules.EffectRules().empty());
    EXPECT_EQ(rules.MyEffectMaxCount(), 12);
    EXPECT_TRUE(rules.DeviceCustomCanRename());
    EXPECT_TRUE(rules.TipSaveOnChange());
    EXPECT_EQ(rules.SupportCustomSync(), 0);
    EXPECT_EQ(rules.SupportSyncDeviceParams(), 0);
    EXPECT_EQ(rules.Adpcm(), 0);
    EXPECT_EQ(rules.SoundSampleRate(), 44100);
    EXPECT_EQ(rules.ChannelNum(), 1);
    EXPECT_EQ(rules.BitPerSample(), 16);
    EXPECT_TRUE(rules.MaxInterceptDurations().empty());
}

} // namespace

TEST(RuleSet, ReadsEverySection)
{
    RuleSet rules;
    // Boolean-like attributes take words as well as digits, so "yes" counts as true.
    ASSERT_TRUE(rules.LoadText(RuleDocument(R"(
        <Section Name="SaveEffectRule">
          <Item name="SaveEffectToDiyRule" bSwitchToCloudEff="1"/>
          <Item name="SaveEffectToCloudRule" bSwitchToCloudEff="257"/>
        </Section>
        <Section Name="OtherRule" MyEffectMaxCount="20" DeviceCustomEffectCanChangeName="0"
                 NeedTipSaveAsEffectByParamChange="yes"/>
        <Section Name="SupportCustomSync" value="1"/>
        <Section Name="SupportSyncDeviceEffectParam" value="2"/>
        <Section Name="SoundDownloadRule">
          <Item name="SoundSampleRate" value="22050"/>
          <Item name="ADPCM" value="1"/>
          <Item name="Format" ChannelNum="2" BitPerSample="8"/>
        </Section>)")));
    EXPECT_EQ(rules.SwitchAfterDeviceSave(), 1); // 257 kept in eight bits
    EXPECT_EQ(rules.SwitchAfterMySave(), 1);
    EXPECT_EQ(rules.MyEffectMaxCount(), 20);
    EXPECT_FALSE(rules.DeviceCustomCanRename());
    EXPECT_TRUE(rules.TipSaveOnChange());
    EXPECT_EQ(rules.SupportCustomSync(), 1);
    EXPECT_EQ(rules.SupportSyncDeviceParams(), 2);
    EXPECT_EQ(rules.Adpcm(), 1);
    EXPECT_EQ(rules.SoundSampleRate(), 22050);
    EXPECT_EQ(rules.ChannelNum(), 2);
    EXPECT_EQ(rules.BitPerSample(), 8);
}

TEST(RuleSet, SectionNamesAndAttributesIgnoreCase)
{
    RuleSet rules;
    // The element is named x, yet it is still read, which shows that a section is recognised by
    // its Name attribute rather than by its tag.
    ASSERT_TRUE(rules.LoadText("<vyaudio><rule><x name=\"otherrule\" myeffectmaxcount=\"5\"/></rule></vyaudio>"));
    EXPECT_EQ(rules.MyEffectMaxCount(), 5);
}

TEST(RuleSet, MyEffectMaxCountIsCapped)
{
    // Every slot is a record read at each start: a damaged document must not
    // make the program read hundreds of thousands of them.
    const struct {
        const char* text;
        int32_t expected;
        bool noted;
    } cases[] = {
        { "200000", RuleSet::kMaxMyEffectCount, true },
        { "2147483647", RuleSet::kMaxMyEffectCount, true },
        { "-5", 0, true },
        { "1000", 1000, false },
    };
    for (const auto& c : cases) {
        RuleSet rules;
        vy::LoadReport report;
        ASSERT_TRUE(rules.LoadText(
            RuleDocument(std::string(R"(<Section Name="OtherRule" MyEffectMaxCount=")") + c.text + R"("/>)"), &report));
        EXPECT_EQ(rules.MyEffectMaxCount(), c.expected) << c.text;
        EXPECT_EQ(!report.Clean(), c.noted) << c.text;
    }
}

TEST(RuleSet, TipSaveOnChangeHasTwoDefaults)
{
    RuleSet rules;
    ASSERT_TRUE(rules.LoadText(RuleDocument(R"(<Section Name="OtherRule" MyEffectMaxCount="8"/>)")));
    // The section is present without the attribute, and that gives false, whereas a load with no
    // OtherRule section keeps the reset value true.
    EXPECT_FALSE(rules.TipSaveOnChange()); // the section without the attribute
    EXPECT_TRUE(rules.DeviceCustomCanRename());

    ASSERT_TRUE(rules.LoadText(RuleDocument(R"(<Section Name="SupportCustomSync" value="1"/>)")));
    EXPECT_TRUE(rules.TipSaveOnChange()); // no section: the reset value
    // The second load starts from the reset values again, so the 8 from the first load does not
    // carry over.
    EXPECT_EQ(rules.MyEffectMaxCount(), 12);
}

TEST(RuleSet, EffectRulesByNumber)
{
    RuleSet rules;
    ASSERT_TRUE(rules.LoadText(RuleDocument(R"(
        <Section Name="EffectRule">
          <Item EffectNo="3" IsForbidEQ="1"/>
          <Item IsForbidVC="1"/>
          <Item EffectNo="-2" IsForbidVC="1"/>
          <Item EffectNo="3" IsForbidReverb="true" IsEnableDodge="0"/>
          <Item effectno="0" isforbidpitch="Y" IsSwitchToPitchTabPage="1" IsEnableSaveEffect="no"
                IsEnableOneTouchSoundtrack="f" IsForbidReverbAndPitch="1" IsForbidEletric="t"/>
        </Section>)")));
    // Items without an EffectNo or with a negative one are skipped, leaving the two numbers 3 and
    // 0.
    EXPECT_EQ(rules.EffectRules().size(), 2u);

    auto three = rules.Find(3);
    ASSERT_TRUE(three.has_value());
    vy::EffectRule expected3;
    expected3.IsForbidReverb = 1;
    expected3.IsEnableDodge = 0;
    // The replacement is whole, so IsForbidEQ from the first rule for 3 is back at its default.
    EXPECT_EQ(*three, expected3); // the second rule for 3 replaced the first

    auto zero = rules.Find(0);
    ASSERT_TRUE(zero.has_value());
    vy::EffectRule expected0;
    expected0.IsForbidPitch = 1;
    expected0.IsSwitchToPitchTabPage = 1;
    expected0.IsEnableSaveEffect = 0;
    expected0.IsEnableOneTouchSoundtrack = 0;
    expected0.IsForbidReverbAndPitch = 1;
    expected0.IsForbidEletric = 1;
    // Flags accept "1", "true", "Y" and "t" as true and "0", "no" and "f" as false, and their
    // names match regardless of case.
    EXPECT_EQ(*zero, expected0);

    EXPECT_FALSE(rules.Find(-1).has_value());
    EXPECT_FALSE(rules.Find(-2).has_value());
    EXPECT_FALSE(rules.Find(1).has_value());
}

TEST(RuleSet, SoundDownloadChildrenEachInTurn)
{
    RuleSet rules;
    ASSERT_TRUE(rules.LoadText(RuleDocument(R"(
        <Section Name="SoundDownloadRule">
          <Item name="ADPCM" value="0" ChannelNum="2" BitPerSample="24" MaxInterceptDuration="35,35"/>
          <Item name="Limits" MaxInterceptDuration=",20,,20,"/>
          <Item name="SoundSampleRate" value="48000" MaxInterceptDuration="15"/>
        </Section>)")));
    // The last child has neither attribute: 1 and 16.
    EXPECT_EQ(rules.ChannelNum(), 1);
    EXPECT_EQ(rules.BitPerSample(), 16);
    // Durations accumulate across children in order, and empty entries between commas are skipped:
    // 35,35 then 20,20 then 15.
    EXPECT_EQ(rules.MaxInterceptDurations(), (std::vector<int32_t> { 35, 35, 20, 20, 15 }));
    // Only the child named SoundSampleRate sets the rate; its MaxInterceptDuration still joins the
    // list.
    EXPECT_EQ(rules.SoundSampleRate(), 48000);
}

TEST(RuleSet, ModelDecidesTheSoundFormat)
{
    struct Case {
        const char* model;
        int32_t adpcm;
        int32_t rate;
    } cases[]
        = { { "PX40", 0, 44100 }, { "px40", 1, 48000 }, { "PX40 ", 1, 48000 }, { "KX20", 1, 48000 }, { "", 1, 48000 } };
    for (const Case& c : cases) {
        RuleSet rules;
        ASSERT_TRUE(rules.LoadText(RuleDocument(R"(<Section Name="SoundDownloadRule">
            <Item name="SoundSampleRate" value="22050"/><Item name="ADPCM" value="7"/></Section>)")));
        EXPECT_EQ(rules.SoundSampleRate(), 22050);
        // The override always replaces both values. Only the exact, case-sensitive, untrimmed
        // model "PX40" gets 0 and 44100; any other name, even an empty one, gets 1 and 48000.
        rules.ApplyModelOverride(c.model);
        EXPECT_EQ(rules.Adpcm(), c.adpcm) << c.model;
        EXPECT_EQ(rules.SoundSampleRate(), c.rate) << c.model;
    }
}

TEST(RuleSet, BrokenDocumentsLeaveResetValues)
{
    const char* broken[] = {
        nullptr, // missing
        "<VyAudio><Rule><Section Name=\"OtherRule\" MyEffectMaxCount=", // not well-formed
        "<Other><Rule/></Other>", // no VyAudio
        "<VyAudio><Section Name=\"OtherRule\" MyEffectMaxCount=\"3\"/></VyAudio>", // no Rule
    };
    for (const char* text : broken) {
        vy::test::CTempDir dir;
        if (text)
            vy::test::WriteFileBytes(dir.File("rule.xml"), text);
        // Load asks the provider for type DATA, name rule, so rule.xml in this folder is the
        // document read.
        vy::CFolderResourceProvider resources(dir.Path(), "DATA");
        RuleSet rules;
        // Values from an earlier load must not survive a failed one.
        ASSERT_TRUE(rules.LoadText(RuleDocument(R"(<Section Name="OtherRule" MyEffectMaxCount="3"/>
            <Section Name="EffectRule"><Item EffectNo="1" IsForbidEQ="1"/></Section>
            <Section Name="SoundDownloadRule"><Item MaxInterceptDuration="9"/></Section>)")));
        vy::LoadReport report;
        // Each case must fail: the file is missing, the XML is malformed, the root is not VyAudio,
        // or there is no Rule element.
        EXPECT_FALSE(rules.Load(resources, &report)) << (text ? text : "(missing)");
        EXPECT_FALSE(report.Clean());
        ExpectResetValues(rules);
    }
}

TEST(RuleSet, AnEmptyRuleElementIsFound)
{
    RuleSet rules;
    // A Rule element with no sections is a successful load that leaves the reset values.
    EXPECT_TRUE(rules.LoadText(RuleDocument("")));
    ExpectResetValues(rules);
}

TEST(RuleSet, ProcessWideInstanceIsOne)
{
    // Instance must hand back one object on every call.
    EXPECT_EQ(&RuleSet::Instance(), &RuleSet::Instance());
}
