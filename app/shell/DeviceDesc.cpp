/*
 * Builds the single built-in model description from fixed values and the card's USB id constants.
 */
#include "app/shell/DeviceDesc.h"

#include "device/hid/DeviceIds.h"

namespace vy {

DeviceDesc BuiltInDeviceDesc()
{
    DeviceDesc desc;
    desc.name = "PX40";
    desc.hardware = "HW 1/2";
    desc.vid = kPx40VendorId;
    desc.pid = kPx40ProductId;
    desc.number = 18;
    return desc;
}

} // namespace vy
