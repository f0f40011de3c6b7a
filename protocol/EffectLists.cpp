/*
 * Holds the user's effect slots, the session's extra effects and the downloaded cloud effects,
 * loaded from settings sections; the downloaded list is written back whole. m_downloadedById maps
 * each cloud id to a position in m_downloaded and is rebuilt after every change to that vector, so
 * a lookup never uses a stale position.
 */
#include "protocol/EffectLists.h"

#include "base/PrivateProfile.h"
#include "model/Definitions.h"
#include "protocol/SettingsFile.h"

#include <algorithm>

namespace vy {

EffectRecord* CEffectLists::MyEffect(int32_t slot)
{
    // Negative and past-the-end slots both give null instead of indexing the vector.
    if (slot < 0 || slot >= static_cast<int32_t>(m_myEffects.size()))
        return nullptr;
    return &m_myEffects[static_cast<size_t>(slot)];
}

void CEffectLists::LoadMyEffects(const CSettingsFile& settings, int32_t count, const CDefinitions* ranges)
{
    m_myEffects.clear();
    for (int32_t s = 0; s < count; ++s) {
        EffectRecord record;
        // A slot that cannot be read still takes its place as an empty record, so positions keep
        // matching slot numbers; empty records are not clamped.
        if (!settings.ReadEffect(settings::kMyCustomEffect, std::to_string(s), record))
            record = EffectRecord::MakeEmpty();
        else if (ranges && record.empty == 0)
            ranges->ClampToRanges(record);
        m_myEffects.push_back(record);
    }
    m_extraEffects.clear();
}

void CEffectLists::LoadDownloaded(const CSettingsFile& settings, const std::string& section, const CDefinitions* ranges)
{
    m_downloaded.clear();
    // A count beyond the keys present (a damaged or hand-edited file) would
    // only look up records that cannot be there.
    const size_t keys = settings.KeyCount(section);
    // A negative count becomes 0; with a count of 10 and 4 keys in the section, only keys 0 to 3
    // are tried.
    const size_t count = static_cast<size_t>(std::max(0, settings.GetInt(section, settings::kCount, 0)));
    for (size_t i = 0; i < std::min(count, keys); ++i) {
        EffectRecord record;
        // A record that cannot be read is skipped, so later records move down and vector positions
        // can differ from their keys.
        if (settings.ReadEffect(section, std::to_string(i), record)) {
            if (ranges)
                ranges->ClampToRanges(record);
            m_downloaded.push_back(record);
        }
    }
    RebuildDownloadedIndex();
}

bool CEffectLists::AddDownloaded(CSettingsFile& settings, const std::string& section, const EffectRecord& record)
{
    m_downloaded.push_back(record);
    // push_back may move the records, so the index is rebuilt before any lookup; the record stays
    // in memory even when the write below fails.
    RebuildDownloadedIndex();
    return WriteDownloaded(settings, section);
}

const EffectRecord* CEffectLists::FindDownloaded(int32_t cloudId) const
{
    auto found = m_downloadedById.find(cloudId);
    // The pointer points into m_downloaded and holds only until that vector next changes.
    return found == m_downloadedById.end() ? nullptr : &m_downloaded[found->second];
}

void CEffectLists::Clear()
{
    m_myEffects.clear();
    m_extraEffects.clear();
    m_downloaded.clear();
    m_downloadedById.clear();
}

void CEffectLists::RebuildDownloadedIndex()
{
    m_downloadedById.clear();
    for (size_t i = 0; i < m_downloaded.size(); ++i)
        m_downloadedById[m_downloaded[i].cloudId] = i; // a later record wins
}

bool CEffectLists::WriteDownloaded(CSettingsFile& settings, const std::string& section) const
{
    const std::string path = settings.Path();
    if (path.empty())
        return false;
    // One replacement of the file for the count and every record.
    CProfileBatch batch(path);
    // Records go out under keys 0 to size - 1, the keys LoadDownloaded reads back.
    bool ok = settings.SetInt(section, settings::kCount, static_cast<long>(m_downloaded.size()));
    for (size_t i = 0; i < m_downloaded.size(); ++i)
        ok = settings.WriteEffect(section, std::to_string(i), m_downloaded[i]) && ok;
    return batch.Commit() && ok;
}

} // namespace vy
