#pragma once

#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

namespace vy {

class SWindow;

// Control types of a binding (its ctrlType).
namespace bindtype {
constexpr int kSlider = 1; // slider that also drives its tied check box
constexpr int kSliderOnly = 10;
constexpr int kComboBox = 2;
constexpr int kCheckBox = 3;
constexpr int kCheckBox2 = 4;
constexpr int kOption = 5;
constexpr int kLabel = 6;
constexpr int kLabel2 = 9;
constexpr int kPushButton = 7;
} // namespace bindtype

// How the number of a label is printed.
enum class EFormatKind : int32_t { kNone = 0, kInt = 1, kFloat = 2 };

// The text a conversion that cannot print the value gives.
constexpr const char* kBadConversionText = "无效的参数转换符";

// One bound control of the effect page: the parameter it shows, how the
// value is scaled and printed, and the controls that follow it.
struct ControlBinding {
    int32_t id = -1;
    int32_t paramNo = -1;
    int32_t ctrlType = -1;
    int32_t minVal = 0;
    int32_t maxVal = 0;
    int32_t defVal = 0;
    float xScale = 1.0f;
    int32_t nDelta = 0;
    std::string format; // at most 15 UTF-16 units
    QPointer<SWindow> control;
    int32_t showCtrlId = 0;
    int32_t showCtrlId2 = 0;
    EFormatKind formatKind = EFormatKind::kNone;
    std::string uiString; // at most 255 UTF-16 units
    int32_t checkCtrlId = 0;
    bool oppositeState = false;
    int32_t unCehckMaxVal = 0;
    int32_t checkMinVal = 0;
    int32_t VisibleCtrlId = 0;
    int32_t UnVisibleVal = 0;
    int32_t VisibleVal = 0;

    bool IsLabel() const { return ctrlType == bindtype::kLabel || ctrlType == bindtype::kLabel2; }
    bool IsCheckBox() const { return ctrlType == bindtype::kCheckBox || ctrlType == bindtype::kCheckBox2; }
    bool IsSlider() const { return ctrlType == bindtype::kSlider || ctrlType == bindtype::kSliderOnly; }
    // The value this control passes on to its followers for a value v of its own.
    int32_t PassedOn(int32_t v) const;
};

// The kind of the first conversion of a format: after a "%", digits and "."
// are skipped; "d" gives kInt, "f" kFloat, anything else abandons that "%".
EFormatKind ScanFormat(const std::string& format);

// The format printed with one number. Only the conversion the scan found is
// filled in (as an integer for kInt, as a double for kFloat); "%%" prints
// "%", and every other "%" is printed as it stands, so a format from the
// data can never read arguments that are not there.
std::string FormatNumber(const std::string& format, EFormatKind kind, double number);

// The option index of an option button: (id / 1000) mod 100.
inline int32_t OptionIndex(int32_t id)
{
    return (id / 1000) % 100;
}
// The id of option k of the group an option button id belongs to.
inline int32_t OptionButtonId(int32_t id, int32_t k)
{
    return (id / 100000) * 100000 + k * 1000 + id % 100;
}

// Items separated by "[#]"; empty items are kept (n separators give n + 1).
std::vector<std::string> SplitItems(const std::string& text);

// A displayed number back to a parameter value: r = (x - nDelta) / xScale
// truncated toward zero, limited to [minVal, maxVal]; `text` gets the value
// printed as nDelta + value * xScale.
int32_t ComputeText(const ControlBinding& binding, double x, std::string& text);

// The text of a label's first display: v / xScale + nDelta.
std::string FirstDisplayText(const ControlBinding& binding, int32_t v);

// A typed number: leading and trailing blanks are ignored; text that is not a
// number reads as 0.
double ReadNumber(const std::string& text);

} // namespace vy
