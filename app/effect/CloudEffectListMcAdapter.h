#pragma once

#include "cloud/CloudRecords.h"
#include "ui/toolkit/Adapter.h"

#include <vector>

namespace vy {

class CVYAudioProtocol;
class IEffectListOwner;

// Download state of a cloud effect in the catalogue.
constexpr int kCloudEffectIdle = 0;
constexpr int kCloudEffectDownloading = 1;
constexpr int kCloudEffectDownloaded = 2;

struct SCloudEffectEntry {
    CloudEffectItem item;
    int status = kCloudEffectIdle;
};

// The cloud effect list: one row per effect of the catalogue the cloud list
// job fetched. A row offers "使用" once the effect is downloaded (or needs
// no download), else "下载" ("下载中" while its download runs).
class CCloudEffectListMcAdapter : public SListAdapter {
public:
    CCloudEffectListMcAdapter(CVYAudioProtocol& workspace, IEffectListOwner& owner);

    // Replaces the catalogue (statuses start idle) and shows it.
    void SetCatalogue(const std::vector<CloudEffectItem>& items);
    const std::vector<SCloudEffectEntry>& Catalogue() const { return m_entries; }
    // The entry with a cloud id, or null.
    SCloudEffectEntry* Find(int id);
    // Starts the download of a row (nothing while one runs or it is done).
    bool Download(int position);

    int GetCount() const override { return static_cast<int>(m_entries.size()); }
    void InitView(SWindow* row) override;
    void GetView(int position, SWindow* row) override;

private:
    bool IsDownloaded(const SCloudEffectEntry& entry) const;

    CVYAudioProtocol& m_workspace;
    IEffectListOwner& m_owner;
    std::vector<SCloudEffectEntry> m_entries;
};

} // namespace vy
