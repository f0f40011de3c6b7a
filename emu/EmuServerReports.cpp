// The reports the emulated card sends on its own.
#include "emu/EmuCommandSet.h"
#include "emu/EmuEffects.h"
#include "emu/EmuLevelReporter.h"
#include "emu/EmuServer.h"

#include <cmath>

namespace vy::emu {

// The state is changed and the reports are built under the lock, then pushed after it is released,
// because Push takes m_mutex. Returns true even when no value changed.
bool CEmuServer::TurnKnob(int param, int32_t value)
{
    if (param < 0 || param >= kEmuParamCount)
        return false;
    std::vector<std::vector<uint8_t>> reports;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        SEmuState& state = m_device.State();
        std::vector<int> changed;
        if (param == state.effectNumberParam) {
            // The effect button of the card: the effect's values are loaded
            // and every value that changed is reported.
            changed = SelectCardEffect(state, value);
        } else if (const std::optional<int> number = StoreCardValue(state.product, state.params, param, value)) {
            changed.push_back(*number);
        }
        // A value already held still yields a report, of the number the card holds it under, e.g.
        // the carrier of a packed part.
        if (changed.empty())
            changed.push_back(CardNumber(state.product, param));
        reports = BuildParamReports(state.params, changed, m_device.ReplyLength());
    }
    for (const std::vector<uint8_t>& report : reports)
        Push(report.data(), m_device.ReplyLength());
    return true;
}

// Returns how many connections the report was queued for.
int CEmuServer::ReportParams(const std::vector<int>& params)
{
    std::vector<uint8_t> report;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A packed part is reported as the card holds it: in its word.
        std::vector<int> numbers;
        for (const int n : params)
            numbers.push_back(CardNumber(m_device.State().product, n));
        report = BuildParamReport(m_device.State().params, numbers, m_device.ReplyLength());
    }
    return Push(report.data(), m_device.ReplyLength());
}

// Values go through StoreCardValue, so packed parts land in their carrier's word and numbers
// outside the card are skipped. The report is sent even when nothing changed.
bool CEmuServer::ChangeCustomEffect(int slot, const std::vector<std::pair<int, int32_t>>& values)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto& slots = m_device.State().customSlots;
        if (slot < 1 || slot > static_cast<int>(slots.size()))
            return false;
        SEmuParamStore& store = slots[static_cast<size_t>(slot - 1)];
        for (const auto& [number, value] : values)
            StoreCardValue(m_device.State().product, store, number, value);
    }
    const std::vector<uint8_t> report = BuildCustomChangedReport(m_device.ReplyLength());
    Push(report.data(), m_device.ReplyLength());
    return true;
}

// Runs under m_levelMutex so it and Stop do not run at once. The old reporter is stopped before
// the levels and tick count are reset. The interval is 1000 / perSecond ms, e.g. 20 per second
// gives 50 ms.
void CEmuServer::SetLevelReports(int perSecond, std::vector<uint8_t> levels)
{
    std::lock_guard<std::mutex> levelGuard(m_levelMutex);
    if (m_levelReporter) {
        m_levelReporter->Stop(2000);
        m_levelReporter.reset();
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_levels = std::move(levels);
        m_levelTicks = 0;
    }
    if (perSecond <= 0)
        return;
    m_levelReporter = std::make_unique<CEmuLevelReporter>([this] { PushLevels(); });
    m_levelReporter->Start(1000 / perSecond);
}

// Runs on the reporter's thread. For example, tick 0 gives 50 and 17, and tick 10 (t = 1.5) gives
// 94 and 78; values stay between 5 and 95.
void CEmuServer::PushLevels()
{
    std::vector<uint8_t> levels;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        levels = m_levels;
        if (levels.empty()) {
            // Two meters swinging slowly, the second behind the first.
            const double t = m_levelTicks * 0.15;
            levels = { static_cast<uint8_t>(50 + 45 * std::sin(t)), static_cast<uint8_t>(50 + 45 * std::sin(t - 0.8)) };
        }
        ++m_levelTicks;
    }
    const std::vector<uint8_t> report = BuildLevelReport(levels, m_device.ReplyLength());
    Push(report.data(), m_device.ReplyLength());
}

} // namespace vy::emu
