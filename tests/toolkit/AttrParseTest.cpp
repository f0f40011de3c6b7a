/*
 * Unit tests of the attribute text parsers. Integers are read in decimal or hex, stop at trailing
 * junk and saturate at the type's limits. Reals are read with a point even under a comma-decimal
 * locale. Colours take alpha as their last hex pair, and the XML template formatter escapes its
 * string arguments and leaves conversions it cannot fill as written. Each table case reports its
 * input text when it fails.
 */
#include "ui/toolkit/AttrParse.h"
#include "tests/support/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <optional>

namespace vy {
namespace {

TEST(AttrParse, IntegersInDecimalAndHexWithJunk)
{
    struct Case {
        const char* text;
        std::optional<long long> expected;
    } cases[] = {
        { "42", 42 },
        { " -7 ", -7 },
        { "0x1F", 31 },
        { "0X1f", 31 },
        { "12px", 12 },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "-", std::nullopt },
        { "+5", 5 },
        { "99999999999999999999999", LLONG_MAX },
    };
    // Leading spaces and a "+" sign are accepted, while a lone "-" is no number; a value past the
    // range saturates to LLONG_MAX instead of failing.
    for (const Case& c : cases)
        EXPECT_EQ(ParseInteger(c.text), c.expected) << c.text;
    // ParseInt clamps to the int range, so 99999999999 gives INT_MAX; its second argument is
    // returned when nothing can be read.
    EXPECT_EQ(ParseInt("99999999999"), INT_MAX);
    EXPECT_EQ(ParseInt("junk", -1), -1);
}

TEST(AttrParse, RealsUseAPointInEveryLocale)
{
    // Qt switches the C library to the user's locale: under de_DE the C
    // conversions stop at the point ("-0.5" would read -0).
    test::CCommaDecimalLocale comma;
    // Without an active comma locale the cases would pass without testing what they are for, so
    // the test stops here.
    ASSERT_TRUE(comma.Active()) << comma.Error();
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        { "-0.5", -0.5 },
        { " +1.25 ", 1.25 },
        { "0.75x", 0.75 },
        { "3", 3.0 },
        { ".5", 0.5 },
        { "2e-1", 0.2 },
        { "1e999", std::numeric_limits<double>::max() },
        { "1e-999", 0.0 },
        { "0,5", 0.0 }, // a comma is junk after the number
        { "", std::nullopt },
        { "-", std::nullopt },
        { "--1", std::nullopt },
        { "abc", std::nullopt },
    };
    // Out-of-range exponents clamp: 1e999 gives the largest double and 1e-999 gives 0. "0,5" reads
    // the 0 and stops at the comma.
    for (const Case& c : cases)
        EXPECT_EQ(ParseReal(c.text), c.expected) << c.text;
}

TEST(AttrParse, BoolsAndLists)
{
    EXPECT_FALSE(ParseBool("0"));
    EXPECT_FALSE(ParseBool("false"));
    EXPECT_FALSE(ParseBool(""));
    EXPECT_TRUE(ParseBool("1"));
    EXPECT_TRUE(ParseBool("yes"));
    // One margin value fills all four sides; four values go to left, top, right, bottom, as in
    // QMargins.
    EXPECT_EQ(ParseIntList("5,0,5,0"), (std::vector<int> { 5, 0, 5, 0 }));
    EXPECT_EQ(ParseMargins("20,25,20,25"), QMargins(20, 25, 20, 25));
    EXPECT_EQ(ParseMargins("3"), QMargins(3, 3, 3, 3));
}

TEST(AttrParse, ColoursPutAlphaLast)
{
    struct Case {
        const char* text;
        std::optional<QColor> expected;
    } cases[] = {
        { "#f0f0f0ff", QColor(0xf0, 0xf0, 0xf0, 0xff) },
        { "#2ecbc680", QColor(0x2e, 0xcb, 0xc6, 0x80) },
        { "#64E7DD", QColor(0x64, 0xe7, 0xdd) },
        { "#fff", QColor(255, 255, 255) },
        { "rgb(1,2,3)", QColor(1, 2, 3) },
        { "RGBA(197,197,18,200)", QColor(197, 197, 18, 200) },
        { "#12345", std::nullopt },
        { "#gg0000", std::nullopt },
        { "red", std::nullopt },
        { "", std::nullopt },
    };
    // Eight hex digits are read as RRGGBBAA, so "#2ecbc680" has alpha 0x80. Six or three digits
    // give an opaque colour, while five digits, non-hex digits and colour names are refused.
    for (const Case& c : cases)
        EXPECT_EQ(ParseColor(c.text), c.expected) << c.text;
}

TEST(AttrParse, TemplatesEscapeTextAndNeverOverrun)
{
    // Each of the five XML special characters becomes its entity, so text placed in an attribute
    // cannot close it.
    EXPECT_EQ(XmlEscape(R"(a<b>"c"&'d')"), "a&lt;b&gt;&quot;c&quot;&amp;&apos;d&apos;");
    struct Case {
        const char* templ;
        std::vector<TemplateArg> args;
        const char* expected;
    } cases[] = {
        { R"(<button id="%d" text="%s"/>)", { 15001LL, std::string("鼓掌") }, R"(<button id="15001" text="鼓掌"/>)" },
        // A hostile name stays inside its attribute.
        { R"(<button text="%s"/>)", { std::string(R"("/><button name="evil"/>)") },
            R"(<button text="&quot;/&gt;&lt;button name=&quot;evil&quot;/&gt;"/>)" },
        // More conversions than arguments: the rest stays as written.
        { "%d-%s-%d", { 1LL }, "1-%s-%d" },
        // Other conversions are not interpreted at all.
        { "%n%x%%", { 1LL }, "%n%x%" },
        { "end%", {}, "end%" },
    };
    // %d takes the next integer argument and %s the next string, in order; "%%" becomes a single
    // percent sign and a trailing lone % is kept.
    for (const Case& c : cases)
        EXPECT_EQ(FormatXmlTemplate(c.templ, c.args), c.expected) << c.templ;
}

} // namespace
} // namespace vy
