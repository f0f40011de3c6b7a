/*
 * Converts the record's fixed UTF-16 name and path fields to and from UTF-8, and makes empty
 * custom slots.
 */
#include "model/EffectRecord.h"

#include "base/Utf.h"

namespace vy {

std::string EffectRecord::Name() const
{
    return Utf16ToUtf8(ReadFixedUtf16(name, kEffectNameUnits));
}

bool EffectRecord::SetName(std::string_view utf8)
{
    return CopyToFixedUtf16(Utf8ToUtf16(utf8), name, kEffectNameUnits);
}

std::string EffectRecord::Path() const
{
    return Utf16ToUtf8(ReadFixedUtf16(path, kEffectPathUnits));
}

bool EffectRecord::SetPath(std::string_view utf8)
{
    return CopyToFixedUtf16(Utf8ToUtf16(utf8), path, kEffectPathUnits);
}

EffectRecord EffectRecord::MakeEmpty()
{
    EffectRecord record;
    // Every other field keeps its zero default.
    record.empty = 1;
    return record;
}

} // namespace vy
