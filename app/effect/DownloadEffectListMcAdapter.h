#pragma once

#include "ui/toolkit/Adapter.h"

namespace vy {

class CVYAudioProtocol;
class IEffectListOwner;

// The downloaded effect list: one row per downloaded cloud effect of the
// workspace, each with its use button.
class CDownloadEffectListMcAdapter : public SListAdapter {
public:
    CDownloadEffectListMcAdapter(CVYAudioProtocol& workspace, IEffectListOwner& owner);

    int GetCount() const override;
    void InitView(SWindow* row) override;
    void GetView(int position, SWindow* row) override;

private:
    CVYAudioProtocol& m_workspace;
    IEffectListOwner& m_owner;
};

} // namespace vy
