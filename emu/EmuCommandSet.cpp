/*
 * Handlers for the emulated card's commands. Each reads the request bytes of an SEmuExchange,
 * changes the shared SEmuState and fills in the reply; InstallCommandSet registers them on a
 * CEmuDevice by command code. A parameter item travels as three bytes (number, high, low), and its
 * 13-bit value is made of the low five bits of high followed by low. Effect files and sounds
 * arrive as a header that sizes the lists or buffer, then as indexed data packets tracked by
 * received flags until each one is in. The Build functions make report packets for a given length,
 * never shorter than 64 bytes.
 */
#include "emu/EmuCommandSet.h"

#include "base/Bytes.h"
#include "device/Packet.h"
#include "emu/EmuDevice.h"
#include "emu/EmuEffects.h"
#include "protocol/CommandSet.h"
#include "protocol/PackData201.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace vy::emu {
namespace {

using Item = std::array<uint8_t, 3>;

// The status written into a reply to refuse a request.
constexpr uint8_t kRejected = 0x00;

// The items of a write request, cut to what the packet can hold.
std::vector<Item> RequestItems(const uint8_t* request, int length)
{
    std::vector<Item> items;
    // Below 7 bytes there is no room for the count byte, any item and the trailing flag, so no
    // items are returned.
    if (length < 7)
        return items;
    // The count is capped by the room: a 64-byte request holds at most 19 items, whatever byte 4
    // claims.
    const int count = std::min<int>(request[4], (length - 7) / 3);
    for (int i = 0; i < count; ++i)
        items.push_back(Item { request[5 + 3 * i], request[6 + 3 * i], request[7 + 3 * i] });
    return items;
}

SEmuParamPacket LogParamPacket(SEmuExchange& exchange, SEmuState& state)
{
    SEmuParamPacket logged;
    logged.code = exchange.request[kPacketCode];
    logged.index = static_cast<uint16_t>(bytes::GetLe16(exchange.request + 1));
    logged.items = RequestItems(exchange.request, exchange.requestLength);
    // The series-end flag is the second-to-last byte of the request.
    logged.last = exchange.requestLength >= 2 && exchange.request[exchange.requestLength - 2] != 0;
    // Every write packet is logged, including any items skipped later.
    state.paramPackets.push_back(logged);
    return logged;
}

void HandleDeviceInfo(SEmuExchange& exchange, SEmuState& state, std::mt19937&)
{
    // Only these reply bytes are set; the rest stay as the device prepared them.
    exchange.reply[4] = state.hardwareVersion;
    exchange.reply[6] = state.firmwareVersion;
    exchange.reply[14] = state.deviceType;
}

void HandleWriteParams(SEmuExchange& exchange, SEmuState& state, std::mt19937&)
{
    const SEmuParamPacket logged = LogParamPacket(exchange, state);
    for (const Item& item : logged.items) {
        // Numbers beyond the store are skipped.
        if (item[0] >= kEmuParamCount)
            continue;
        // High 0x21 with low 0x10 gives 0x110 = 272; the top three bits of high are not part of
        // the value.
        const int32_t value = (item[1] & 0x1F) << 8 | item[2];
        if (item[0] == state.effectNumberParam) {
            // The card loads the effect it is told to; values later in the
            // series (a personal effect's) then replace the loaded ones.
            SelectCardEffect(state, value);
            // Written after SelectCardEffect, so the raw bytes that were sent win over whatever
            // the load put at this number.
            state.params[item[0]] = SEmuParam { true, item[1], item[2] };
        } else if (IsMergedPart(state.product, item[0])) {
            StoreCardValue(state.product, state.params, item[0], value);
        } else {
            state.params[item[0]] = SEmuParam { true, item[1], item[2] };
        }
    }
}

void HandleWriteCustom(SEmuExchange& exchange, SEmuState& state, std::mt19937&)
{
    const SEmuParamPacket logged = LogParamPacket(exchange, state);
    // Packet 0 starts a new series and drops any unfinished one.
    if (logged.index == 0)
        state.customSeries.clear();
    state.customSeries.insert(state.customSeries.end(), logged.items.begin(), logged.items.end());
    // Only the packet flagged as last applies the series.
    if (!logged.last)
        return;
    // The series names its slot through the effect number it carries.
    int slot = 0;
    for (const Item& item : state.customSeries) {
        if (item[0] == state.effectNumberParam)
            slot = ((item[1] & 0x1F) << 8 | item[2]) >> 4;
    }
    // Slots count from 1 up to the number of custom slots.
    if (slot >= 1 && slot <= static_cast<int>(state.customSlots.size())) {
        SEmuParamStore& store = state.customSlots[static_cast<size_t>(slot - 1)];
        for (const Item& item : state.customSeries) {
            if (item[0] >= kEmuParamCount)
                continue;
            if (IsMergedPart(state.product, item[0]))
                StoreCardValue(state.product, store, item[0], (item[1] & 0x1F) << 8 | item[2]);
            else
                store[item[0]] = SEmuParam { true, item[1], item[2] };
        }
    } else {
        // A series naming no valid slot is counted and dropped.
        ++state.unassignedCustomWrites;
    }
    // Cleared either way, so the next series starts empty.
    state.customSeries.clear();
}

// Packet `counter` of a read series over the present entries of `store`.
void AnswerReadSeries(SEmuExchange& exchange, const SEmuParamStore& store)
{
    const int length = exchange.replyLength;
    if (length < 7) {
        exchange.reply[kPacketStatus] = kRejected;
        return;
    }
    // The requested packet index, little-endian in bytes 1 and 2.
    const uint32_t counter = bytes::GetLe16(exchange.request + 1);
    std::vector<int> numbers;
    for (int n = 0; n < kEmuParamCount; ++n) {
        if (store[static_cast<size_t>(n)].present)
            numbers.push_back(n);
    }
    // (length - 7) / 3 items fit in a packet: 19 for 64 bytes.
    const size_t perPacket = static_cast<size_t>((length - 7) / 3);
    // With 25 present entries and 19 per packet, counter 0 gives entries 0 to 18 and counter 1
    // gives 19 to 24 (6 items, flagged last). Counter 2 starts past the end: 0 items, also flagged
    // last.
    const size_t first = std::min(numbers.size(), counter * perPacket);
    const size_t count = std::min(perPacket, numbers.size() - first);
    // The reply repeats the requested index.
    exchange.reply[1] = exchange.request[1];
    exchange.reply[2] = exchange.request[2];
    exchange.reply[4] = static_cast<uint8_t>(count);
    for (size_t i = 0; i < count; ++i) {
        const int n = numbers[first + i];
        exchange.reply[5 + 3 * i] = static_cast<uint8_t>(n);
        exchange.reply[6 + 3 * i] = store[static_cast<size_t>(n)].high;
        exchange.reply[7 + 3 * i] = store[static_cast<size_t>(n)].low;
    }
    // A packet that holds no item ends the series: no later one would hold any.
    exchange.reply[static_cast<size_t>(length - 2)] = count == 0 || first + count >= numbers.size() ? 1 : 0;
}

void HandleReadParams(SEmuExchange& exchange, SEmuState& state, std::mt19937&)
{
    AnswerReadSeries(exchange, state.params);
}

void HandleReadCustom(SEmuExchange& exchange, SEmuState& state, std::mt19937&)
{
    // The slot sits in the top four bits of the first payload byte.
    const int slot = exchange.request[kPacketPayload] >> 4;
    if (slot < 1 || slot > static_cast<int>(state.customSlots.size())) {
        exchange.reply[kPacketStatus] = kRejected;
        return;
    }
    AnswerReadSeries(exchange, state.customSlots[static_cast<size_t>(slot - 1)]);
}

// --- effect files ---

// The request as the card reads it: two-list packets come scrambled with the
// session's parameters.
std::array<uint8_t, 64> ClearPacket(const SEmuExchange& exchange, const SEmuState& state)
{
    std::array<uint8_t, 64> packet {};
    // Short requests are zero-padded to 64 bytes and longer ones are cut.
    std::memcpy(packet.data(), exchange.request, std::min<size_t>(64, static_cast<size_t>(exchange.requestLength)));
    // Only two-list files go through ScrambleBytes; three-list packets are used as they were sent.
    if (state.effectFileVariant == PacketVariant::kTwoList)
        ScrambleBytes(packet.data(), packet.size(), state.session, kScrambleCount);
    return packet;
}

void FinishIfComplete(SEmuState& state)
{
    SEmuEffectFile& file = state.effectFile;
    auto all = [](const std::vector<bool>& flags) {
        return std::all_of(flags.begin(), flags.end(), [](bool f) { return f; });
    };
    // A file completes only once, after the last block's header and every announced packet of all
    // three lists. An empty flag list counts as all in, so the cleared C flags of a two-list file
    // never hold it back.
    if (file.complete || !file.lastBlock || !all(file.receivedA) || !all(file.receivedB) || !all(file.receivedC))
        return;
    file.complete = true;
    // A copy is kept, so a later header that resets effectFile leaves it intact.
    state.lastEffectFile = file;
    ++state.effectFilesCompleted;
}

void HeaderTwoList(const std::array<uint8_t, 64>& header, SEmuState& state)
{
    const uint8_t markerB = header[15], markerA = header[16];
    // Markers 0/0 mean a single-block file and 1/1 the first of several; either starts a new file.
    // Other markers add a block to the file in progress.
    const bool single = markerB == 0 && markerA == 0;
    const bool first = markerB == 1 && markerA == 1;
    SEmuEffectFile& file = state.effectFile;
    if (single || first) {
        file = SEmuEffectFile {};
        file.variant = PacketVariant::kTwoList;
    }
    file.number = static_cast<uint16_t>(bytes::GetBe16(&header[4]));
    file.headers.push_back(header);
    // Blocks append: each block's items start where the lists end now, and its data indices count
    // from there.
    file.blockStartB = file.listB.size();
    file.blockStartA = file.listA.size();
    // Header sizes are in bytes, at 8 per item: 0x000040 at byte 8 adds 8 items to list B.
    file.listB.resize(file.blockStartB + bytes::GetBe24(&header[8]) / 8);
    file.listA.resize(file.blockStartA + bytes::GetBe16(&header[13]) / 8);
    file.blockPacketsB = bytes::GetBe16(&header[6]);
    file.blockPacketsA = bytes::GetBe16(&header[11]);
    // Received flags cover only the current block's packets.
    file.receivedB.assign(file.blockPacketsB, false);
    file.receivedA.assign(file.blockPacketsA, false);
    file.receivedC.clear();
    // A marker of 3 on either list marks the last block.
    file.lastBlock = single || markerB == 3 || markerA == 3;
    file.complete = false;
}

void HeaderThreeList(const std::array<uint8_t, 64>& header, int length, SEmuState& state)
{
    SEmuEffectFile& file = state.effectFile;
    file = SEmuEffectFile {};
    file.variant = PacketVariant::kThreeList;
    file.number = static_cast<uint16_t>(bytes::GetBe16(&header[4]));
    file.headers.push_back(header);
    // The card's items: 8 bytes in lists A and B, 24 in list C.
    const uint32_t lengthB
        = static_cast<uint32_t>(header[8]) << 16 | static_cast<uint32_t>(header[9]) << 8 | header[10];
    // Any remainder under one item is dropped.
    file.listB.resize(lengthB / 8);
    file.listA.resize(bytes::GetBe16(&header[13]) / 8);
    file.listC.resize(bytes::GetBe16(&header[19]) / 24);
    // The number of A packets is worked out, not read from the header. (length - 5) / 8 items fit
    // in a packet, 7 for 64 bytes, so 20 A items need 3 packets.
    const auto perAB = static_cast<uint32_t>((length - 5) / 8);
    file.blockPacketsB = bytes::GetBe16(&header[6]);
    file.blockPacketsA = bytes::CeilDiv(static_cast<uint32_t>(file.listA.size()), perAB);
    file.blockPacketsC = bytes::GetBe16(&header[17]);
    file.receivedB.assign(file.blockPacketsB, false);
    file.receivedA.assign(file.blockPacketsA, false);
    file.receivedC.assign(file.blockPacketsC, false);
    // A three-list file always has exactly one block.
    file.lastBlock = true;
}

void HandleEffectFileHeader(SEmuExchange& exchange, SEmuState& state, std::mt19937&)
{
    const std::array<uint8_t, 64> header = ClearPacket(exchange, state);
    if (state.effectFileVariant == PacketVariant::kTwoList)
        HeaderTwoList(header, state);
    else
        HeaderThreeList(header, exchange.requestLength, state);
    // A header that announces no packets at all completes the file at once.
    FinishIfComplete(state);
}

// Places the items of data packet `index` of one list; false when the packet
// fits nothing announced.
bool PlaceItems(std::vector<bool>& received, uint32_t index, const std::function<void()>& place)
{
    // An index past the announced packets places nothing and sets no flag.
    if (index >= received.size())
        return false;
    place();
    // A repeated packet is placed again and overwrites the earlier copy.
    received[index] = true;
    return true;
}

void HandleEffectFileData(SEmuExchange& exchange, SEmuState& state, std::mt19937&)
{
    SEmuEffectFile& file = state.effectFile;
    const std::array<uint8_t, 64> packet = ClearPacket(exchange, state);
    const uint8_t code = packet[kPacketCode];
    const uint32_t index = bytes::GetBe16(&packet[1]);
    const int length = exchange.requestLength;
    bool placed = false;
    // Data that arrives with no header yet, or after completion, is stray.
    if (file.headers.empty() || file.complete) {
        placed = false;
    } else if (file.variant == PacketVariant::kTwoList) {
        const bool listB = code == cmd::kEffectFileListB;
        auto& list = listB ? file.listB : file.listA;
        const size_t start = listB ? file.blockStartB : file.blockStartA;
        // Two-list data fills list A or B only; a list-C packet stays unplaced and is counted as
        // stray.
        if (code != cmd::kEffectFileListC) {
            placed = PlaceItems(listB ? file.receivedB : file.receivedA, index, [&] {
                // Four 8-byte items starting at byte 4 land at the block start plus 4 × index;
                // items past the list end are dropped.
                for (size_t j = 0; j < 4; ++j) {
                    const size_t at = start + 4 * index + j;
                    if (at < list.size())
                        std::memcpy(list[at].data(), &packet[4 + 8 * j], 8);
                }
            });
        }
    } else {
        const auto perAB = static_cast<size_t>((length - 5) / 8);
        const auto perC = static_cast<size_t>((length - 5) / 24);
        if (code == cmd::kEffectFileListB) {
            placed = PlaceItems(file.receivedB, index, [&] {
                for (size_t j = 0; j < perAB; ++j) {
                    const size_t at = perAB * index + j;
                    if (at >= file.listB.size())
                        break;
                    // List B bytes are reordered by kListBOrder as they are stored.
                    for (int b = 0; b < 8; ++b)
                        file.listB[at][static_cast<size_t>(CPackData201::kListBOrder[b])]
                            = packet[4 + 8 * j + static_cast<size_t>(b)];
                }
            });
        } else if (code == cmd::kEffectFileListA) {
            placed = PlaceItems(file.receivedA, index, [&] {
                for (size_t j = 0; j < perAB; ++j) {
                    const size_t at = perAB * index + j;
                    if (at < file.listA.size())
                        std::memcpy(file.listA[at].data(), &packet[4 + 8 * j], 8);
                }
            });
        } else {
            placed = PlaceItems(file.receivedC, index, [&] {
                // (length - 5) / 24 list-C items fit in a packet: 2 for 64 bytes.
                for (size_t j = 0; j < perC; ++j) {
                    const size_t at = perC * index + j;
                    if (at < file.listC.size())
                        std::memcpy(file.listC[at].data(), &packet[4 + 24 * j], 24);
                }
            });
        }
    }
    // A refused packet leaves the lists and flags as they were.
    if (!placed) {
        ++file.strayPackets;
        exchange.reply[kPacketStatus] = kRejected;
        return;
    }
    FinishIfComplete(state);
}

// --- sound slots ---

void HandleSoundHeader(SEmuExchange& exchange, SEmuState& state, std::mt19937&)
{
    const int slot = exchange.request[4];
    const uint32_t packets = bytes::GetLe24(exchange.request + 5);
    const uint32_t length = bytes::GetLe24(exchange.request + 8);
    // Each data packet carries length - 8 sound bytes: 56 for a 64-byte request.
    const auto chunk = static_cast<uint32_t>(exchange.requestLength - 8);
    // Any header cancels the sound in progress, even when it is refused.
    state.soundSlot = -1;
    // A sound over the limit, or a header whose counts disagree, is refused:
    // the reply is accepted but bytes 5 to 7 stay 0.
    if (length > state.soundMaxLength || packets == 0 || packets != bytes::CeilDiv(length, chunk)) {
        ++state.soundsRefused;
        return;
    }
    SEmuSound sound;
    sound.length = length;
    sound.packets = packets;
    // The buffer holds whole packets and is cut to length once all have arrived.
    sound.data.assign(static_cast<size_t>(packets) * chunk, 0);
    sound.received.assign(packets, false);
    // Replaces any earlier sound in the slot.
    state.sounds[slot] = std::move(sound);
    state.soundSlot = slot;
    // An accepted header echoes the packet count in bytes 5 to 7.
    bytes::PutLe24(&exchange.reply[5], packets);
}

void HandleSoundData(SEmuExchange& exchange, SEmuState& state, std::mt19937&)
{
    const int length = exchange.requestLength;
    auto found = state.sounds.find(state.soundSlot);
    if (state.soundSlot < 0 || found == state.sounds.end()) {
        exchange.reply[kPacketStatus] = kRejected;
        return;
    }
    SEmuSound& sound = found->second;
    // The packet index is the little-endian 24-bit value starting four bytes from the end.
    const uint32_t index = bytes::GetLe24(exchange.request + length - 4);
    if (index >= sound.packets) {
        exchange.reply[kPacketStatus] = kRejected;
        return;
    }
    const auto chunk = static_cast<size_t>(length - 8);
    // With 56-byte chunks, index 3 lands at offset 168.
    std::memcpy(&sound.data[index * chunk], exchange.request + 4, chunk);
    // A duplicate overwrites but counts once, so receivedCount reaches packets only when every
    // index has arrived.
    if (!sound.received[index]) {
        sound.received[index] = true;
        ++sound.receivedCount;
    }
    if (sound.receivedCount == sound.packets) {
        sound.complete = true;
        sound.data.resize(sound.length);
        // Later data packets are refused until a new header arrives.
        state.soundSlot = -1;
    }
}

} // namespace

void InstallCommandSet(CEmuDevice& device)
{
    device.SetHandler(cmd::kDeviceInfo, HandleDeviceInfo);
    device.SetHandler(cmd::kWriteParams, HandleWriteParams);
    device.SetHandler(cmd::kWriteCustomParams, HandleWriteCustom);
    device.SetHandler(cmd::kReadParams, HandleReadParams);
    device.SetHandler(cmd::kReadCustomEffect, HandleReadCustom);
    device.SetHandler(cmd::kEffectFileHeader, HandleEffectFileHeader);
    // One handler serves lists B, A and C and sorts them by code.
    device.SetHandler(cmd::kEffectFileListB, HandleEffectFileData);
    device.SetHandler(cmd::kEffectFileListA, HandleEffectFileData);
    device.SetHandler(cmd::kEffectFileListC, HandleEffectFileData);
    device.SetHandler(cmd::kSoundHeader, HandleSoundHeader);
    device.SetHandler(cmd::kSoundData, HandleSoundData);
}

SEmuParam StoreValue(const SEmuParam& previous, int32_t value)
{
    SEmuParam stored;
    stored.present = true;
    // Keeps the top three bits of the previous high byte: previous high 0xE0 with value 300 gives
    // high 0xE1 and low 0x2C.
    stored.high = static_cast<uint8_t>((previous.high & 0xE0) | ((value >> 8) & 0x1F));
    stored.low = static_cast<uint8_t>(value & 0xFF);
    return stored;
}

std::vector<uint8_t> BuildParamReport(const SEmuParamStore& params, const std::vector<int>& numbers, int length)
{
    // At least 64 bytes, but the items and the end flag are placed by length.
    std::vector<uint8_t> packet(static_cast<size_t>(std::max(length, 64)), 0);
    packet[kPacketCode] = cmd::kParamReport;
    const size_t room = length >= 7 ? static_cast<size_t>((length - 7) / 3) : 0;
    const size_t count = std::min(room, numbers.size());
    packet[4] = static_cast<uint8_t>(count);
    for (size_t i = 0; i < count; ++i) {
        const int n = numbers[i];
        // A number outside the store is reported with a default item.
        const SEmuParam param = n >= 0 && n < kEmuParamCount ? params[static_cast<size_t>(n)] : SEmuParam {};
        packet[5 + 3 * i] = static_cast<uint8_t>(n);
        packet[6 + 3 * i] = param.high;
        packet[7 + 3 * i] = param.low;
    }
    // A single report is flagged as the last one.
    if (length >= 2)
        packet[static_cast<size_t>(length - 2)] = 1;
    return packet;
}

std::vector<std::vector<uint8_t>> BuildParamReports(
    const SEmuParamStore& params, const std::vector<int>& numbers, int length)
{
    std::vector<std::vector<uint8_t>> packets;
    const size_t room = length >= 7 ? static_cast<size_t>((length - 7) / 3) : 0;
    if (room == 0)
        return packets;
    // There is always at least one packet, even with no numbers. With 40 numbers and room for 19,
    // the packets hold 19, 19 and 2 items, and the first two have the last flag cleared.
    for (size_t first = 0; first < numbers.size() || packets.empty(); first += room) {
        const size_t end = std::min(numbers.size(), first + room);
        std::vector<uint8_t> packet = BuildParamReport(params,
            std::vector<int>(numbers.begin() + static_cast<std::ptrdiff_t>(std::min(first, end)),
                numbers.begin() + static_cast<std::ptrdiff_t>(end)),
            length);
        if (end < numbers.size())
            packet[static_cast<size_t>(length - 2)] = 0;
        packets.push_back(std::move(packet));
        if (end >= numbers.size())
            break;
    }
    return packets;
}

std::vector<uint8_t> BuildCustomChangedReport(int length)
{
    std::vector<uint8_t> packet(static_cast<size_t>(std::max(length, 64)), 0);
    // Only the code is set; every other byte is zero.
    packet[kPacketCode] = cmd::kCustomEffectsChanged;
    return packet;
}

std::vector<uint8_t> BuildLevelReport(const std::vector<uint8_t>& levels, int length)
{
    std::vector<uint8_t> packet(static_cast<size_t>(std::max(length, 64)), 0);
    packet[kPacketCode] = cmd::kLevelReport;
    // Levels start at byte 4 and stop before the last byte of length; extra levels are dropped.
    for (size_t i = 0; i < levels.size() && 4 + i + 1 < static_cast<size_t>(length); ++i)
        packet[4 + i] = levels[i];
    return packet;
}

} // namespace vy::emu
