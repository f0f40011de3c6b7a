#include "app/bus/BusParams.h"

#include "app/effect/ParamControlBinder.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/toolkit/Window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vy {

namespace {

// Equaliser bands are drawn as gains in dB: 12 is flat.
constexpr double kEqFlat = 12.0;

bool IsPackedWord(const std::vector<ParamDef>& defs, int32_t paramNo)
{
    for (const ParamDef& def : defs)
        if (def.bitMerge != 0 && def.mergeNo == paramNo)
            return true;
    return false;
}

// A layout's scale as its document writes it (0.1, not the float nearest to
// it), so that shown values come out as the page prints them: 25 is 2.5 s.
double AsWritten(float scale)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(scale));
    return std::strtod(text, nullptr);
}

} // namespace

std::optional<int32_t> SBusParam::FromShown(double shown) const
{
    if (!std::isfinite(shown) || scale == 0.0)
        return std::nullopt;
    const double raw = std::round((shown - delta) / scale);
    if (raw < minVal || raw > maxVal)
        return std::nullopt;
    // A shown number between two steps (0.15 on a 0.1 scale) is not a value
    // the page could show either.
    if (std::fabs(Shown(static_cast<int32_t>(raw)) - shown) > std::fabs(scale) * 1e-6 + 1e-9)
        return std::nullopt;
    return static_cast<int32_t>(raw);
}

std::string SBusParam::RangeText() const
{
    return ShownText(ShownMin()) + " .. " + ShownText(ShownMax());
}

std::string ShownText(double shown)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", shown);
    return text;
}

std::vector<SBusParam> BusParams(const CVYAudioProtocol& workspace, const CParamControlBinder* binder)
{
    std::vector<SBusParam> params;
    const std::vector<ParamDef>& defs = workspace.ParamDefs();
    const int32_t eqFirst = workspace.EqFirstParam();
    const int32_t eqEnd = eqFirst + workspace.EqBandCount();
    for (const ParamDef& def : defs) {
        if (def.paramNo == workspace.EffectNumberParam() || IsPackedWord(defs, def.paramNo) || def.name.empty())
            continue;
        SBusParam p;
        p.paramNo = def.paramNo;
        p.name = def.name;
        p.minVal = def.minVal;
        p.maxVal = def.maxVal;
        p.controlId = binder ? binder->PrimaryControl(def.paramNo) : -1;
        if (def.paramNo >= eqFirst && def.paramNo < eqEnd) {
            p.delta = -kEqFlat;
        } else if (const ControlBinding* b = binder && p.controlId >= 0 ? binder->Binding(p.controlId) : nullptr;
                   b && b->IsLabel()) {
            p.scale = AsWritten(b->xScale);
            p.delta = b->nDelta;
        } else if (b) {
            // A slider, list or switch shows the value itself; its label
            // follower prints the unit.
            const ControlBinding* label = b->showCtrlId != 0 ? binder->Binding(b->showCtrlId) : nullptr;
            if (label && label->IsLabel()) {
                p.scale = AsWritten(label->xScale);
                p.delta = label->nDelta;
            }
        }
        params.push_back(std::move(p));
    }
    return params;
}

std::optional<SBusParam> FindBusParam(
    const CVYAudioProtocol& workspace, const CParamControlBinder* binder, const std::string& name)
{
    for (SBusParam& p : BusParams(workspace, binder))
        if (p.name == name)
            return p;
    return std::nullopt;
}

} // namespace vy
