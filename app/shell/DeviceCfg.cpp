/*
 * Holds the list of known device models, built from the single built-in description, and picks
 * among them by USB ids or by which device is plugged in. Load must run first: it resets the list,
 * the preferred model and the current pointer. FindPresent tries the preferred model before the
 * list. SetCurrent keeps a pointer into the list or to m_preferred, so a later Load clears it.
 */
#include "app/shell/DeviceCfg.h"

#include "base/PrivateProfile.h"
#include "device/hid/DeviceEnum.h"

namespace vy {

bool CDeviceCfg::Load(const std::string& path)
{
    m_path = path;
    m_models.clear();
    m_current = nullptr;
    m_models.push_back(BuiltInDeviceDesc());
    // m_preferred is a copy of the first model, so when FindPresent returns &m_preferred it points
    // at that copy, not into m_models.
    m_preferred = m_models.front();
    return !m_models.empty();
}

const DeviceDesc* CDeviceCfg::FindById(uint16_t vid, uint16_t pid) const
{
    for (const DeviceDesc& desc : m_models) {
        if (desc.vid == vid && desc.pid == pid)
            return &desc;
    }
    return nullptr;
}

const DeviceDesc* CDeviceCfg::FindPresent(std::string& path) const
{
    path.clear();
    std::string found;
    // A preferred model with an empty name is skipped, and EnumDevices is asked for at most one
    // path.
    if (!m_preferred.name.empty() && EnumDevices(&found, 1, m_preferred.vid, m_preferred.pid) > 0) {
        path = found;
        return &m_preferred;
    }
    for (const DeviceDesc& desc : m_models) {
        found.clear();
        if (EnumDevices(&found, 1, desc.vid, desc.pid) > 0) {
            path = found;
            return &desc;
        }
    }
    return nullptr;
}

void CDeviceCfg::SetCurrent(const DeviceDesc* desc)
{
    if (!desc)
        return;
    m_current = desc;
    // The preferred model's name is what the file records, whichever was chosen.
    if (!m_path.empty())
        CPrivateProfile::WriteString(m_path, "Device", "current", m_preferred.name);
}

} // namespace vy
