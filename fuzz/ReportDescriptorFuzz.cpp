// The HID report-descriptor parser on any bytes a device may present.
#include "device/hid/ReportDescriptor.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vy::SReportLengths lengths;
    std::string error;
    if (!vy::ParseReportDescriptor(data, size, lengths, &error))
        return 0;
    if (lengths.input < 0 || lengths.output < 0 || lengths.feature < 0)
        std::abort();
    return 0;
}
