#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vy {

class CParamControlBinder;
class CVYAudioProtocol;

// A parameter as a script sees it: its name from the definitions, and its
// value in the units the effect page shows (shown = nDelta + value * xScale
// of the control the page binds to it; an equaliser band in dB around 12).
struct SBusParam {
    int32_t paramNo = 0;
    std::string name;
    int controlId = -1; // the page's primary control, -1 when none
    double scale = 1.0;
    double delta = 0.0;
    int32_t minVal = 0;
    int32_t maxVal = 0;

    double Shown(int32_t value) const { return delta + scale * value; }
    double ShownMin() const { return Shown(scale >= 0 ? minVal : maxVal); }
    double ShownMax() const { return Shown(scale >= 0 ? maxVal : minVal); }
    // The value a shown number stands for, or nothing when it lies outside
    // the range or is not a number. Rounded to the nearest value, so that
    // 1.5 s on a 0.1 s scale is 15 and not 14.
    std::optional<int32_t> FromShown(double shown) const;
    // The range in shown units, for messages: "0 .. 100".
    std::string RangeText() const;
};

// The parameters a script may read and set: every defined parameter but the
// effect number and the packed words whose parts are parameters of their own.
std::vector<SBusParam> BusParams(const CVYAudioProtocol& workspace, const CParamControlBinder* binder);

// The parameter of that name, or nothing.
std::optional<SBusParam> FindBusParam(
    const CVYAudioProtocol& workspace, const CParamControlBinder* binder, const std::string& name);

// A number for messages and listings: no trailing zeros ("1.5", "30").
std::string ShownText(double shown);

} // namespace vy
