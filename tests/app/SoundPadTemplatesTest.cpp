// The pad templates of the "ui" document and the play display's time texts.
#include "app/sound/SoundPadTemplates.h"
#include "app/sound/SoundTimeText.h"
#include "model/FolderResourceProvider.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace vy::test {
namespace {

// Format fills each %d from the numbers and each %s from the texts, each list in order of use.
// Texts are XML-escaped; "%%" becomes "%"; an unknown or trailing "%" stays as it is.
TEST(SoundPadTemplatesTest, FormatFillsPlaceholdersInOrderAndEscapesTexts)
{
    struct Case {
        const char* pattern;
        std::vector<int> numbers;
        std::vector<std::string> texts;
        const char* expected;
    };
    // In the last case, "%d-%s-%d" with a single number gives "1--": the second %d and the %s have
    // no values left and come out empty.
    const std::vector<Case> cases = {
        { R"(<imgbtn id="%d" text="%s"/>)", { 14000 }, { "掌声" }, R"(<imgbtn id="14000" text="掌声"/>)" },
        { "%s|%s|%d", { 7 }, { "a", "b" }, "a|b|7" },
        // A name cannot add markup or attributes.
        { R"(<b text="%s"/>)", {}, { R"(x" onclick="y<&>)" }, R"(<b text="x&quot; onclick=&quot;y&lt;&amp;&gt;"/>)" },
        { "100%% %x %", {}, {}, "100% %x %" },
        { "%d-%s-%d", { 1 }, {}, "1--" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSoundPadTemplates::Format(c.pattern, c.numbers, c.texts), c.expected) << c.pattern;
}

// The column counts must be at least 1 and the page limit 7 when read from the shipped archive.
TEST(SoundPadTemplatesTest, ShippedDocumentHasTheThreeTemplates)
{
    CFolderResourceProvider product(SourceDir() + "/data/archive");
    CSoundPadTemplates templates;
    ASSERT_TRUE(templates.Load(product));
    EXPECT_GE(templates.HotkeyButton().columnCount, 1);
    EXPECT_GE(templates.CommonButton().columnCount, 1);
    EXPECT_EQ(templates.MaxPageCount(), 7);

    // Each formatted template is one element holding the id (and the name
    // and hotkey text) it was given.
    pugi::xml_document doc;
    // FavoriteButton takes an id, a name and a hotkey text. The output must parse as XML and carry
    // the id and the hotkey text as attributes.
    ASSERT_TRUE(doc.load_string(templates.FavoriteButton(14003, "感谢", "Ctrl+Num 4").c_str()));
    EXPECT_TRUE(doc.find_node([](pugi::xml_node n) { return n.attribute("id").as_int() == 14003; }));
    EXPECT_TRUE(
        doc.find_node([](pugi::xml_node n) { return std::string(n.attribute("text").as_string()) == "Ctrl+Num 4"; }));
    // The name goes through escaping and back through parsing unchanged.
    ASSERT_TRUE(doc.load_string(templates.ListButton(15009, "a&b").c_str()));
    EXPECT_STREQ(doc.first_child().attribute("text").as_string(), "a&b");
    // CloudPageXml takes a page title and a scroll view name; both must appear in the parsed page.
    ASSERT_TRUE(doc.load_string(templates.CloudPageXml("热门", "scrollview_sound_cloud_0").c_str()));
    EXPECT_STREQ(doc.first_child().attribute("title").as_string(), "热门");
    EXPECT_TRUE(doc.find_node(
        [](pugi::xml_node n) { return std::string(n.attribute("name").as_string()) == "scrollview_sound_cloud_0"; }));
}

TEST(SoundPadTemplatesTest, DefaultsWhenAttributesAreMissingOrBad)
{
    CSoundPadTemplates templates;
    // The document is reported as failed yet keeps the common template it found. Its bad column
    // count -3 becomes 1, and its text is the template's inner markup.
    EXPECT_FALSE(
        templates.LoadXml("<VyAudio><data><template Name=\"common_sound_btn\" columnCount=\"-3\"><b/></template>"
                          "</data></VyAudio>"));
    EXPECT_EQ(templates.CommonButton().columnCount, 1);
    EXPECT_EQ(templates.CommonButton().text, "<b/>");
    EXPECT_EQ(templates.MaxPageCount(), 7);
    // Text that is not XML is refused.
    EXPECT_FALSE(templates.LoadXml("not xml"));
}

TEST(SoundTimeTextTest, DisplayTexts)
{
    // SoundTimeText gives minutes:seconds without capping the minutes: 75 s gives 01:15, and 6000
    // s is 100 minutes.
    EXPECT_EQ(SoundTimeText(0), "00:00");
    EXPECT_EQ(SoundTimeText(75), "01:15");
    EXPECT_EQ(SoundTimeText(6000), "100:00");
    EXPECT_EQ(SoundElapsedText(0, 2, 5), "02:05");
    // An hours field is added only when the hours are non-zero; 500 hours gives an empty text.
    EXPECT_EQ(SoundElapsedText(3, 2, 5), "03:02:05");
    EXPECT_EQ(SoundElapsedText(500, 0, 0), "");
    // A zero length shows as one second. In the last case, 3723 = 1 × 3600 + 2 × 60 + 3, matching
    // 01:02:03.
    EXPECT_EQ(SoundTotalText(0, 0, 0, 0), "00:01");
    EXPECT_EQ(SoundTotalText(0, 0, 3, 3), "00:03");
    EXPECT_EQ(SoundTotalText(1, 2, 3, 3723), "01:02:03");
}

} // namespace
} // namespace vy::test
