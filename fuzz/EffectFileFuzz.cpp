// The effect-file loaders of both packet layouts, then the packets they build,
// at the smallest and the largest packet length.
#include "fuzz/FuzzTempFile.h"
#include "protocol/PackData201.h"
#include "protocol/PackData502.h"

#include "device/Packet.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vy::fuzz::CFuzzTempFile file("effect.eff");
    if (!file.Write(data, size))
        return 0;
    std::unique_ptr<vy::CPackDataVariant> layouts[]
        = { std::make_unique<vy::CPackData201>(), std::make_unique<vy::CPackData502>() };
    for (auto& layout : layouts) {
        if (!layout->LoadFile(file.Path()))
            continue;
        for (int length : { vy::kDefaultPacketLength, vy::kPacketBufferSize }) {
            layout->SetPacketLength(length);
            std::vector<vy::PacketBuffer> packets;
            (void)layout->BuildPackets(3, packets);
        }
    }
    return 0;
}
