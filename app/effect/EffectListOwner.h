#pragma once

#include "cloud/CloudRecords.h"
#include "model/EffectRecord.h"

#include <cstdint>

namespace vy {

// Where a list's context menu was opened.
enum class EffectMenuSource : int32_t { kTree = 0, kCloud = 1, kDownloaded = 2 };

// What the effect page's lists ask of the page: applying the effect of a row,
// starting a cloud download and opening a row's menu.
class IEffectListOwner {
public:
    virtual ~IEffectListOwner() = default;
    // An effect-file item (its position in its list and its kind).
    virtual bool UseFileEffect(int32_t index, int32_t kind) = 0;
    virtual bool UseCloudEffect(int32_t cloudId) = 0;
    // Starts the download of a cloud effect; false when it could not start.
    virtual bool StartCloudEffectDownload(const CloudEffectItem& item) = 0;
    virtual void OpenListMenu(const EffectRecord& record, EffectMenuSource source) = 0;
};

} // namespace vy
