#pragma once

#include "ui/toolkit/Skin.h"

namespace vy {

// A scrollbar skin for vertical scroll bars: an image strip with
// "hasGripper", "hasInactive" and "margin".
class SSkinVScrollbar : public SSkinImgFrame {
public:
    const char* GetObjectClass() const override { return "vscrollbar"; }
    bool SetAttribute(const std::string& name, const std::string& value) override;
    bool HasGripper() const { return m_hasGripper; }
    bool HasInactive() const { return m_hasInactive; }

private:
    bool m_hasGripper = false;
    bool m_hasInactive = false;
};

} // namespace vy
