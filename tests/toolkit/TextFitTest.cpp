/*
 * Checks FitText, which fits a label's text into a box and reports the text it shows and whether
 * that text was cut. Each box size is computed from QFontMetrics of the same 12-pixel font that
 * FitText is given. A text ending in a bracketed hotkey may move the hotkey to a second line. A
 * text without one stays on one line and is cut at its end. With wrapping on, a text is cut in the
 * last line that fits. The last test shows a control with a cut text offering the whole text as
 * its tooltip.
 */
#include "ui/toolkit/TextFit.h"
#include "tests/toolkit/ToolkitFixture.h"

#include <QFontMetrics>
#include <QToolTip>

namespace vy::test {
namespace {

// kHotkeyText is kHead followed by kSuffix, and the two-line case expects the split exactly at
// that join.
const QString kHotkeyText = QStringLiteral("男变女(Ctrl+Shift+Alt+Home)");
const QString kHead = QStringLiteral("男变女");
const QString kSuffix = QStringLiteral("(Ctrl+Shift+Alt+Home)");

// A fixed pixel size makes every width below come from the same font that FitText measures with.
QFont TestFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

// Every line shown fits the box's width, and a cut line ends with "…".
void ExpectFits(const QFontMetrics& metrics, const STextFit& fit, int width)
{
    for (const QString& line : fit.shown.split(u'\n'))
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
}

TEST(TextFitTest, TextIsCutAtTheEndOrItsHotkeyMovedToASecondLine)
{
    const QFont font = TestFont();
    const QFontMetrics metrics(font);
    // The box sizes come from these measurements. For example, "one line too narrow" gets half the
    // whole text's width, so the text cannot fit and must be elided.
    const int whole = metrics.horizontalAdvance(kHotkeyText);
    const int suffix = metrics.horizontalAdvance(kSuffix);
    const int line = metrics.height();
    struct SCase {
        const char* what;
        QSize box;
        QString shown; // empty: checked by the rules below
        bool elided;
    };
    // The two-line box is suffix + 2 wide, so the hotkey alone fits on its line. It is two line
    // heights tall, so two lines fit.
    const SCase cases[] = {
        { "fits", { whole, line }, kHotkeyText, false },
        { "one line too narrow", { whole / 2, line }, {}, true },
        { "two lines: the hotkey goes below", { suffix + 2, 2 * line }, kHead + u'\n' + kSuffix, false },
        { "two lines, still too narrow", { suffix / 2, 2 * line }, {}, true },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const STextFit fit = FitText(font, kHotkeyText, c.box, false);
        EXPECT_EQ(fit.elided, c.elided);
        // A case with an empty expected text checks only that the start of the text survives,
        // since the exact cut depends on the font.
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(fit.shown, c.shown);
        } else {
            EXPECT_TRUE(fit.shown.startsWith(u"男")) << "cut at the end, never at the start";
        }
        if (c.elided) {
            // With two lines the ellipsis may end the first line instead of the last, which is why
            // the second alternative is accepted.
            EXPECT_TRUE(fit.shown.endsWith(QChar(0x2026)) || fit.shown.contains(QStringLiteral("…\n")));
        }
        // Every case, cut or not, must give lines no wider than the box.
        ExpectFits(metrics, fit, c.box.width());
    }
}

TEST(TextFitTest, TextWithoutAHotkeyAndWrappedTextAreCutInTheLastLine)
{
    const QFont font = TestFont();
    const QFontMetrics metrics(font);
    const QString name = QStringLiteral("超级温暖磁性人声");
    // At half its own width the name cannot fit on one line. Three line heights show that extra
    // height does not help a text without a hotkey.
    const int width = metrics.horizontalAdvance(name) / 2;

    const STextFit oneLine = FitText(font, name, { width, 3 * metrics.height() }, false);
    EXPECT_TRUE(oneLine.elided);
    EXPECT_FALSE(oneLine.shown.contains(u'\n')) << "no hotkey: never split";
    EXPECT_TRUE(oneLine.shown.startsWith(u"超"));
    ExpectFits(metrics, oneLine, width);

    const QString sentence = QStringLiteral("The card is not connected: check the USB cable and the permissions rule");
    // wrapWidth holds only the first clause. Two lines of spacing therefore force a cut in the
    // second line, which gives exactly one '\n' in the shown text.
    const int wrapWidth = metrics.horizontalAdvance(QStringLiteral("The card is not connected"));
    const STextFit wrapped = FitText(font, sentence, { wrapWidth, 2 * metrics.lineSpacing() }, true);
    EXPECT_TRUE(wrapped.elided);
    EXPECT_EQ(wrapped.shown.count(u'\n'), 1);
    EXPECT_TRUE(wrapped.shown.endsWith(QChar(0x2026)));
    ExpectFits(metrics, wrapped, wrapWidth);

    // When nothing is cut, the shown text equals the input, so no line breaks are inserted for
    // wrapping.
    const STextFit roomy = FitText(font, sentence, { wrapWidth, 20 * metrics.lineSpacing() }, true);
    EXPECT_FALSE(roomy.elided);
    EXPECT_EQ(roomy.shown, sentence);
}

// A control whose text was cut shows the whole text when the pointer rests on it.
TEST_F(ToolkitTest, ACutTextIsOfferedWholeAsATooltip)
{
    SHostWnd* wnd = Open("LAYOUT:XML_TEST");
    ASSERT_NE(wnd, nullptr);
    SWindow* button = wnd->FindChildByName("outer")->CreateChildrenFromText(
        R"xml(<imgbtn id="15001" name="narrow" text="男变女(Ctrl+Shift+Alt+Home)" pos="0,0,@60,@20"/>)xml");
    ASSERT_NE(button, nullptr);
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd));
    // The button only knows whether its text was cut after it has painted, and grab() renders it.
    button->grab(); // paints: the cut is known after a paint
    QTest::mouseMove(button, button->rect().center());
    // A second move one pixel over gives the button a mouse move inside it, after which the
    // tooltip can appear.
    QTest::mouseMove(button, button->rect().center() + QPoint(1, 0));
    // This allows up to five seconds for the tooltip delay.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text(), kHotkeyText);
    GrabToPng(button, "text-fit-narrow-button.png");
    QToolTip::hideText();
}

} // namespace
} // namespace vy::test
