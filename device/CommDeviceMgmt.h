#pragma once

#include "device/CommunicateDevice.h"

#include <cstdint>
#include <memory>

namespace vy {

class ICommProtocol;

// The device manager as the protocol, the heartbeat and the transfers see it:
// one request/reply channel to the device.
class ICommDeviceMgmt {
public:
    virtual ~ICommDeviceMgmt() = default;

    // A transport is attached and open.
    virtual bool IsOpen() = 0;
    // The attached transport was open and went away (read end-of-file or an
    // error); cleared by the next Open or Close.
    virtual bool IsLost() = 0;
    // Takes over `device` (also on failure); `protocol` stays the caller's.
    virtual bool Open(std::unique_ptr<ICommunicateDevice> device, ICommProtocol* protocol) = 0;
    // The same for a transport handed over as a raw pointer (from new).
    bool Open(ICommunicateDevice* device, ICommProtocol* protocol)
    {
        return Open(std::unique_ptr<ICommunicateDevice>(device), protocol);
    }
    virtual void Close() = 0;
    // Seals `request` in place, sends it up to `attempts` times and waits up to
    // `timeoutMs` each time for the reply with code request[0] + 1, which is
    // copied into the 64-byte `reply`. Replies carry no counter, so after an
    // exchange that needed more than one attempt the replies still owed to
    // its attempts are drained for up to one attempt's time-out in all before
    // this returns: a reply that comes within that window cannot acknowledge
    // the next request of that code. The call takes at most attempts x
    // time-out plus that one drain. Fails at once when the link is closed or
    // lost meanwhile.
    virtual bool SendAndReceive(uint8_t* request, uint8_t* reply, int attempts, int timeoutMs) = 0;
    // Discards replies with code `replyCode` that arrive within `timeoutMs`
    // of each other, at most `maxCount` of them; returns how many came.
    virtual int DrainReplies(uint8_t replyCode, int maxCount, int timeoutMs) = 0;
    // Seals and sends `request` without waiting for anything.
    virtual bool SendNotReceive(uint8_t* request) = 0;
    // The receive loop; runs on the receive thread only.
    virtual void RecvThreadProc() = 0;
    virtual ICommunicateDevice* GetDevice() = 0;
};

} // namespace vy
