#pragma once

#include "model/EffectRecord.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vy {

class CDefinitions;
class CSettingsFile;

// The effect lists the workspace keeps besides the definitions: the user's
// own effects ("MyCustomEffect", one record per slot, empty ones included),
// the extra effects of the session and the downloaded cloud effects (their
// section, found by cloud id).
class CEffectLists {
public:
    std::vector<EffectRecord>& MyEffects() { return m_myEffects; }
    const std::vector<EffectRecord>& MyEffects() const { return m_myEffects; }
    // The record of slot `slot` of the user's effects, or null.
    EffectRecord* MyEffect(int32_t slot);
    std::vector<EffectRecord>& ExtraEffects() { return m_extraEffects; }
    const std::vector<EffectRecord>& ExtraEffects() const { return m_extraEffects; }
    const std::vector<EffectRecord>& Downloaded() const { return m_downloaded; }

    // `count` slots of the user's effects from the settings file, an empty
    // record where a slot holds none; the extra effects are emptied. With
    // `ranges`, every record read is brought into the parameters' ranges.
    void LoadMyEffects(const CSettingsFile& settings, int32_t count, const CDefinitions* ranges = nullptr);
    // The downloaded effects of `section`: as many as its count says, but
    // never more than the keys it has; `ranges` as above.
    void LoadDownloaded(
        const CSettingsFile& settings, const std::string& section, const CDefinitions* ranges = nullptr);
    // Appends a downloaded effect and rewrites the section in one write.
    bool AddDownloaded(CSettingsFile& settings, const std::string& section, const EffectRecord& record);
    // The downloaded record with that cloud id (the last one when several
    // have it), or null.
    const EffectRecord* FindDownloaded(int32_t cloudId) const;

    void Clear();

private:
    void RebuildDownloadedIndex();
    bool WriteDownloaded(CSettingsFile& settings, const std::string& section) const;

    std::vector<EffectRecord> m_myEffects;
    std::vector<EffectRecord> m_extraEffects;
    std::vector<EffectRecord> m_downloaded;
    std::map<int32_t, size_t> m_downloadedById;
};

} // namespace vy
