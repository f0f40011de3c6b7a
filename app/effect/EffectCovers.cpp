/*
 * Tracks which covers of the effect page are shown and why, and dims only the outermost shown
 * cover. Set records a cover's state and reason, shows or hides its window, and restacks. Restack
 * uses the fixed Nesting table to clear, or restore, each inner cover's colour and text.
 */
#include "app/effect/EffectCovers.h"

#include "ui/toolkit/HostWnd.h"

#include <utility>
#include <vector>

namespace vy {
namespace {

constexpr const char* kNoDevice = "effect_adjust_forbid_device_conn_status";
constexpr const char* kReverbAndPitch = "forbid_reverb_ptich_param";
constexpr const char* kReverb = "forbid_reverb_param";
// The reverb switch's own cover over the reverb controls, shown by its
// binding while reverb is off ("#" + control id).
constexpr const char* kReverbOff = "#4090";

// Each cover and the covers that lie over it.
const std::vector<std::pair<std::string, std::vector<std::string>>>& Nesting()
{
    // Each entry lists every cover above it, not just the nearest one, so Restack needs a single
    // lookup for each entry.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> nesting = {
        { "forbid_eq_param", { kNoDevice } },
        { "forbid_volumn_control", { kNoDevice } },
        { "forbid_electric_param", { kNoDevice } },
        { kReverbAndPitch, { kNoDevice } },
        { kReverb, { kReverbAndPitch, kNoDevice } },
        { "forbid_pitch_param", { kReverbAndPitch, kNoDevice } },
        { kReverbOff, { kReverb, kReverbAndPitch, kNoDevice } },
    };
    return nesting;
}

} // namespace

CEffectCovers::CEffectCovers(SHostWnd& page)
    : m_page(page)
{
}

SWindow* CEffectCovers::Find(const std::string& name) const
{
    // "#4090" is found by control id; the part after "#" must be a number, or std::stoi throws.
    if (!name.empty() && name[0] == '#')
        return m_page.FindChildByID(std::stoi(name.substr(1)));
    return m_page.FindChildByName(name);
}

void CEffectCovers::Set(const std::string& name, bool shown, const std::string& reason)
{
    m_shown[name] = shown;
    // A hidden cover drops its reason, so showing it again without a reason gives it no text.
    m_reasons[name] = shown ? reason : std::string();
    if (SWindow* window = Find(name))
        window->SetVisible(shown);
    Restack();
}

bool CEffectCovers::IsShown(const std::string& name) const
{
    const auto it = m_shown.find(name);
    return it != m_shown.end() && it->second;
}

void CEffectCovers::Restack()
{
    for (const auto& [name, outers] : Nesting()) {
        SWindow* cover = Find(name);
        if (!cover)
            continue;
        // The layout colour is taken the first time a cover is found, before any clearing, so that
        // it can be restored later.
        if (!m_colours.count(name))
            m_colours[name] = cover->BackgroundColor();
        bool inside = false;
        for (const std::string& outer : outers)
            inside = inside || IsShown(outer);
        // For example, with "forbid_reverb_param" and the no-device cover both shown, the reverb
        // cover is made transparent and loses its text.
        const QColor colour = inside ? QColor(Qt::transparent) : m_colours[name];
        if (cover->BackgroundColor() != colour)
            cover->SetBackgroundColor(colour);
        const auto reason = m_reasons.find(name);
        // A cover that has never been set through Set, such as "#4090", has no reason and shows no
        // text.
        const std::string text = inside || reason == m_reasons.end() ? std::string() : reason->second;
        if (cover->GetWindowText() != text)
            cover->SetWindowText(text);
    }
}

} // namespace vy
