/*
 * Fits a control's text into a box for drawing and reports whether any of it was cut. FitText
 * passes empty text, a box of no width and text that already holds line breaks straight through.
 * Otherwise word-wrapped text goes to FitWrapped and single-line text to FitOneLine, which uses
 * SuffixStart to find a trailing bracketed part it can move to a second line. Both fitters cut
 * with Qt's right-side elision.
 */
#include "ui/toolkit/TextFit.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace vy {
namespace {

// Where a trailing "(…)" or "（…）" starts, or -1.
qsizetype SuffixStart(const QString& text)
{
    if (text.endsWith(u')')) {
        qsizetype open = text.lastIndexOf(u'(');
        // The last '(' is used, so "Open (recent)(Ctrl+O)" splits at the second one. A result of 0
        // is refused because "(Ctrl+O)" alone would leave nothing for the first line.
        return open > 0 ? open : -1;
    }
    if (text.endsWith(QChar(0xFF09))) {
        qsizetype open = text.lastIndexOf(QChar(0xFF08));
        return open > 0 ? open : -1;
    }
    return -1;
}

STextFit FitOneLine(const QFontMetrics& metrics, const QString& text, const QSize& box)
{
    if (metrics.horizontalAdvance(text) <= box.width())
        return { text, false };
    // Two lines need two full font heights: a font 16 high needs a box at least 32 high.
    const bool twoLines = box.height() >= 2 * metrics.height();
    const qsizetype suffix = SuffixStart(text);
    // Head and tail are elided separately, and the result counts as elided only if either one was
    // actually cut.
    if (twoLines && suffix > 0) {
        QString head = text.left(suffix).trimmed();
        QString tail = text.mid(suffix);
        QString headShown = metrics.elidedText(head, Qt::ElideRight, box.width());
        QString tailShown = metrics.elidedText(tail, Qt::ElideRight, box.width());
        return { headShown + u'\n' + tailShown, headShown != head || tailShown != tail };
    }
    // The text was already found too wide, so the single elided line always reports elided.
    return { metrics.elidedText(text, Qt::ElideRight, box.width()), true };
}

STextFit FitWrapped(const QFont& font, const QString& text, const QSize& box)
{
    const QFontMetrics metrics(font);
    // Counts the lines the height holds, never fewer than one: a height of 50 with a line spacing
    // of 16 gives 3.
    const int maxLines = std::max(1, box.height() / std::max(1, metrics.lineSpacing()));
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    bool elided = false;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        // The last line that fits takes all remaining text at once, elided to the width. With
        // maxLines 3 the loop stops after the third line.
        if (lines.size() + 1 == maxLines) {
            QString rest = text.mid(line.textStart());
            QString shown = metrics.elidedText(rest, Qt::ElideRight, box.width());
            elided = shown != rest;
            lines << shown;
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (!elided)
        return { text, false }; // drawn wrapped as it is
    return { lines.join(u'\n'), true };
}

} // namespace

STextFit FitText(const QFont& font, const QString& text, const QSize& box, bool wordWrap)
{
    if (text.isEmpty() || box.width() <= 0)
        return { text, false };
    if (text.contains(u'\n'))
        return { text, false }; // the layout broke it itself
    return wordWrap ? FitWrapped(font, text, box) : FitOneLine(QFontMetrics(font), text, box);
}

} // namespace vy
