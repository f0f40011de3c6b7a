/*
 * Little- and big-endian readers and writers for 16, 24 and 32-bit fields. They work byte by byte,
 * so they need no alignment and give the same result on any host byte order. The Put functions
 * keep only the low bytes of their uint32_t value, and the Get functions return the field
 * zero-extended to 32 bits.
 */
#pragma once

#include <cstdint>

// Multi-byte fields of the card's packets, effect files and sound file headers.
namespace vy::bytes {

inline void PutBe16(uint8_t* at, uint32_t value)
{
    // Example: 0x1234 is stored as the bytes 12 34; PutLe16 stores 34 12.
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}
inline void PutBe24(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 16);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value);
}
inline void PutLe16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
inline void PutLe24(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
}
inline void PutLe32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}
inline uint32_t GetBe16(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) << 8 | at[1];
}
inline uint32_t GetBe24(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) << 16 | static_cast<uint32_t>(at[1]) << 8 | at[2];
}
inline uint32_t GetBe32(const uint8_t* at)
{
    // Each byte is cast before it is shifted. Otherwise it would be promoted to int, and a top
    // byte of 0x80 or more shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8
        | at[3];
}
inline uint32_t GetLe16(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}
inline uint32_t GetLe24(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16;
}
inline uint32_t GetLe32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16
        | static_cast<uint32_t>(at[3]) << 24;
}

constexpr uint32_t CeilDiv(uint32_t value, uint32_t divisor)
{
    // A divisor of 0 gives 0 instead of dividing. Example: CeilDiv(10, 4) = (10 + 3) / 4 = 3.
    return divisor == 0 ? 0 : (value + divisor - 1) / divisor;
}

} // namespace vy::bytes
