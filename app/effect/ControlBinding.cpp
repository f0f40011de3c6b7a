/*
 * Converts parameter values of bound controls to and from the text they show, and splits item
 * lists. ComputeText turns a typed number into a clamped parameter value and its printed form,
 * while FirstDisplayText prints a stored value. Both print through FormatNumber, which fills in
 * only the first "%…d" or "%…f" conversion that FindConversion locates. ScanFormat gives the
 * conversion kind that FormatNumber expects back as `kind`.
 */
#include "app/effect/ControlBinding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vy {

// Check boxes map any nonzero value to checkMinVal and zero to unCehckMaxVal; every other control
// type passes v through unchanged.
int32_t ControlBinding::PassedOn(int32_t v) const
{
    if (IsCheckBox())
        return v != 0 ? checkMinVal : unCehckMaxVal;
    return v;
}

namespace {

// Only these characters may stand between "%" and its letter, so a width or precision such as
// "%6.2f" is accepted but a flag or length modifier is not.
bool IsSpecFiller(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

// The position of the conversion the scan finds ("%" up to its letter), or
// npos; `end` gets the position after the letter.
size_t FindConversion(const std::string& format, size_t& end)
{
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        size_t j = i + 1;
        while (j < format.size() && IsSpecFiller(format[j]))
            ++j;
        // For "%5x" the loop goes on past this "%", so a later "%d" in the same format can still
        // be found.
        if (j < format.size() && (format[j] == 'd' || format[j] == 'f')) {
            end = j + 1;
            return i;
        }
        // Abandoned: the search goes on after this "%".
    }
    return std::string::npos;
}

// Clamps before casting, because casting a double outside the int32_t range is undefined; NaN
// reads as 0.
int32_t TruncateToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// Literal text of a format: "%%" becomes "%", any other character stays.
void AppendLiteral(std::string& out, const std::string& format, size_t from, size_t to)
{
    // For "50%%" this appends "50%": the second "%" is skipped only when both lie inside [from,
    // to).
    for (size_t i = from; i < to; ++i) {
        out += format[i];
        if (format[i] == '%' && i + 1 < to && format[i + 1] == '%')
            ++i;
    }
}

} // namespace

EFormatKind ScanFormat(const std::string& format)
{
    size_t end = 0;
    const size_t at = FindConversion(format, end);
    if (at == std::string::npos)
        return EFormatKind::kNone;
    // `end - 1` is the letter FindConversion stopped at, which is always 'd' or 'f'.
    return format[end - 1] == 'd' ? EFormatKind::kInt : EFormatKind::kFloat;
}

std::string FormatNumber(const std::string& format, EFormatKind kind, double number)
{
    size_t end = 0;
    const size_t at = FindConversion(format, end);
    // A format without a conversion, or a kind of kNone, prints as empty text rather than as its
    // literal parts.
    if (at == std::string::npos || kind == EFormatKind::kNone)
        return {};
    std::string out;
    AppendLiteral(out, format, 0, at);
    // Only digits and "." stand before its letter: a safe printf conversion.
    const std::string spec = format.substr(at, end - at);
    char buffer[512];
    int n = 0;
    // kInt truncates toward zero and clamps first, so 3.9 prints with "%d" as 3 and a huge value
    // as INT32_MAX.
    if (kind == EFormatKind::kInt)
        n = std::snprintf(buffer, sizeof buffer, spec.c_str(), TruncateToInt(number));
    else
        n = std::snprintf(buffer, sizeof buffer, spec.c_str(), number);
    // snprintf returns the length it would have written, so the append is capped at the 511
    // characters the buffer holds; a negative result (an error) appends nothing.
    if (n > 0)
        out.append(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
    AppendLiteral(out, format, end, format.size());
    return out;
}

// For example, "a[#][#]b" gives {"a", "", "b"}, and an empty text gives one empty item.
std::vector<std::string> SplitItems(const std::string& text)
{
    static const std::string kSeparator = "[#]";
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(kSeparator, start);
        if (at == std::string::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, at - start));
        start = at + kSeparator.size();
    }
}

int32_t ComputeText(const ControlBinding& binding, double x, std::string& text)
{
    double r = (x - binding.nDelta) / static_cast<double>(binding.xScale);
    // A scale like 0.1 has no exact binary form: 1.5 / 0.1 is 14.999...,
    // which truncation would turn into 14. A quotient that is an integer but
    // for rounding noise is taken as that integer.
    if (const double nearest = std::round(r); std::fabs(r - nearest) < 1e-6)
        r = nearest;
    int32_t value = 0;
    // Values above the int32_t range go straight to maxVal. With an xScale of 0, r is ±infinity,
    // which ends at maxVal or minVal, or NaN, which becomes 0 and is then clamped.
    if (r > 2147483647.0)
        value = binding.maxVal;
    else
        value = TruncateToInt(r);
    value = std::max(binding.minVal, std::min(binding.maxVal, value));
    // Worked example: x 1.5, nDelta 0, xScale 0.1 gives r 15, value 15 (within its range), y 1.5,
    // and "%.1f" prints "1.5".
    const double y = binding.nDelta + value * static_cast<double>(binding.xScale);
    if (binding.formatKind == EFormatKind::kNone)
        text = kBadConversionText;
    else
        text = FormatNumber(binding.format, binding.formatKind, y);
    return value;
}

std::string FirstDisplayText(const ControlBinding& binding, int32_t v)
{
    const double x = v / static_cast<double>(binding.xScale) + binding.nDelta;
    // A binding without a format prints the truncated integer; otherwise FormatNumber is used,
    // which gives empty text when formatKind is kNone.
    if (binding.format.empty())
        return std::to_string(TruncateToInt(x));
    return FormatNumber(binding.format, binding.formatKind, x);
}

double ReadNumber(const std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    // A leading "+" is skipped because std::from_chars accepts only a "-" sign.
    if (begin < text.size() && text[begin] == '+')
        ++begin;
    double value = 0;
    // from_chars stops at the first character that is not part of the number, and `ptr` is
    // ignored, so "12 dB" reads as 12.
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + text.size(), value);
    (void)ptr;
    // Text with no number at all, an out-of-range number, or "nan" reads as 0.
    if (ec != std::errc() || std::isnan(value))
        return 0;
    return value;
}

} // namespace vy
