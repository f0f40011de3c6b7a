#pragma once

#include "app/shell/DeviceDesc.h"

#include <string>
#include <vector>

namespace vy {

// The device models the program knows, and the device list file
// (device.cfg) where the current model is written.
class CDeviceCfg {
public:
    // Remembers the file and builds the one built-in model; never reads the
    // file. True when at least one model is known.
    bool Load(const std::string& path);

    // The first model with these ids, or null.
    const DeviceDesc* FindById(uint16_t vid, uint16_t pid) const;
    // The preferred model when one of its devices is present, else the first
    // model with a present device, else null. `path` gets the device's path
    // (empty when none).
    const DeviceDesc* FindPresent(std::string& path) const;
    // Remembers `desc` as current and writes [Device] current.
    void SetCurrent(const DeviceDesc* desc);
    const DeviceDesc* Current() const { return m_current; }
    const DeviceDesc& Preferred() const { return m_preferred; }
    const std::vector<DeviceDesc>& Models() const { return m_models; }
    const std::string& Path() const { return m_path; }

private:
    std::vector<DeviceDesc> m_models;
    DeviceDesc m_preferred;
    const DeviceDesc* m_current = nullptr;
    std::string m_path;
};

} // namespace vy
