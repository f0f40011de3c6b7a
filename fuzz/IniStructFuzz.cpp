// Struct values of the INI engine: any text decodes or is refused without
// touching the record, and every record survives its own encoding.
#include "base/PrivateProfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte is the record size the caller asks for.
    const size_t recordSize = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<uint8_t> record(recordSize + 1, 0xA5);
    if (!vy::DecodeProfileStruct(text, record.data(), recordSize)) {
        for (uint8_t b : record)
            if (b != 0xA5)
                std::abort();
    }
    if (record[recordSize] != 0xA5)
        std::abort();

    // The input bytes as a record: encode, decode, compare.
    if (size < 2)
        return 0;
    const std::string encoded = vy::EncodeProfileStruct(data + 1, size - 1);
    std::vector<uint8_t> back(size - 1);
    if (!vy::DecodeProfileStruct(encoded, back.data(), back.size()))
        std::abort();
    if (std::memcmp(back.data(), data + 1, size - 1) != 0)
        std::abort();
    return 0;
}
