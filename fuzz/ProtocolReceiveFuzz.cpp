// Received packets handed to the protocol: unsolicited reports (levels,
// parameter reports, custom-slot changes) through the workspace's handlers,
// and replies to the commands that read the card (device information, custom
// slots, parameters, the keep-alive and the link exchange, writes).
//
// The input is a series of chunks of one action byte and one 64-byte packet.
// An action either hands its packet to the receive path or runs a command
// whose replies are the packets of the chunks that follow.
#include "base/NotifyCenter.h"
#include "base/QueuedUiLoop.h"
#include "device/CommDeviceMgmt.h"
#include "device/LinkExchange.h"
#include "device/Packet.h"
#include "fuzz/FuzzTempFile.h"
#include "model/FolderResourceProvider.h"
#include "model/RuleSet.h"
#include "protocol/SettingsFile.h"
#include "protocol/VYAudioProtocol.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

namespace {

constexpr size_t kChunk = 1 + vy::kPacketBufferSize;

// Hands out the input's packets as the card's replies, in order.
class CReplayManager : public vy::ICommDeviceMgmt {
public:
    void Feed(const uint8_t* data, size_t size)
    {
        m_data = data;
        m_size = size;
        m_pos = 0;
    }
    bool More() const { return m_pos + kChunk <= m_size; }
    // The next chunk's action byte and packet.
    const uint8_t* Next()
    {
        const uint8_t* chunk = m_data + m_pos;
        m_pos += kChunk;
        return chunk;
    }

    bool IsOpen() override { return true; }
    bool IsLost() override { return false; }
    bool Open(std::unique_ptr<vy::ICommunicateDevice>, vy::ICommProtocol*) override { return true; }
    void Close() override { }
    bool SendAndReceive(uint8_t* request, uint8_t* reply, int, int) override
    {
        if (!More())
            return false;
        std::memcpy(reply, Next() + 1, vy::kPacketBufferSize);
        // The manager only ever hands back the reply with the awaited code.
        reply[vy::kPacketCode] = static_cast<uint8_t>(request[vy::kPacketCode] + 1);
        return true;
    }
    // Late replies are not part of a replay.
    int DrainReplies(uint8_t, int, int) override { return 0; }
    bool SendNotReceive(uint8_t*) override { return true; }
    void RecvThreadProc() override { }
    vy::ICommunicateDevice* GetDevice() override { return nullptr; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
};

class CFuzzWorkspace : public vy::CVYAudioProtocol {
public:
    using CVYAudioProtocol::SetConnected;
};

// The workspace on the product's definitions, with its settings file in a
// temporary folder; made once, as the program makes it once.
struct SWorld {
    vy::fuzz::CFuzzTempFile settingsFile { "data.db" };
    vy::CRunLoop loop;
    vy::SNotifyCenter center { loop };
    vy::CFolderResourceProvider resources { VY_SOURCE_DIR "/data/archive" };
    vy::RuleSet rules;
    vy::CSettingsFile settings;
    CReplayManager manager;
    CFuzzWorkspace workspace;

    SWorld()
    {
        loop.AdoptCurrentThread();
        rules.Load(resources);
        rules.ApplyModelOverride("PX40");
        settings.Open(settingsFile.Path());
        vy::SWorkspaceConfig config;
        config.resources = &resources;
        config.resourceFolder = VY_SOURCE_DIR "/data/res";
        workspace.SetWorkspaceConfig(config);
        vy::SProtocolLinks links;
        links.settings = &settings;
        links.rules = &rules;
        links.loop = &loop;
        links.notifyCenter = &center;
        links.deviceManager = &manager;
        workspace.SetLinks(links);
        workspace.Start();
        workspace.Attach(&manager);
        workspace.SetConnected(1);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SWorld* world = new SWorld; // lives as long as the process
    CFuzzWorkspace& ws = world->workspace;
    world->manager.Feed(data, size);
    while (world->manager.More()) {
        const uint8_t* chunk = world->manager.Next();
        const uint8_t* packet = chunk + 1;
        switch (chunk[0] % 8) {
        case 0:
        case 1:
        case 2:
            ws.OnRecvData(packet);
            break;
        case 3: {
            uint8_t reply[vy::kPacketBufferSize] = {};
            (void)ws.GetDeviceInfo(reply);
            break;
        }
        case 4: {
            vy::EffectRecord record;
            (void)ws.GetDevDiyEff(1 + chunk[0] / 8 % 4, record);
            break;
        }
        case 5: {
            std::map<int32_t, int32_t> values;
            (void)ws.ReadDeviceParams(values);
            break;
        }
        case 6:
            // The handshake's two replies, without its settling pause.
            if (chunk[0] & 0x08) {
                (void)ws.KeepAlive();
            } else {
                vy::SScrambleParams session;
                if (vy::ExchangeLinkParameters(world->manager, session))
                    ws.PackData().SetLinkParams(session);
            }
            break;
        default:
            ws.PendingWrites()[chunk[0] / 8] = packet[0];
            (void)ws.WriteParams(chunk[0] & 0x80 ? 1 : 0);
            break;
        }
        world->loop.RunPosted();
    }
    ws.PendingWrites().clear();
    return 0;
}
