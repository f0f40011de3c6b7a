/*
 * Keeps the program's settings file. A fixed table of ints and strings is read once when a path is
 * attached and then served from memory, while other keys and the binary records go to the file on
 * each call. Keys match without regard to case, through lowercased section and key pairs. One
 * mutex guards the path, the tables and the recovery result; the record and section methods copy
 * the path under it and use the file outside it. With no path, reads give their defaults and
 * writes fail.
 */
#include "protocol/SettingsFile.h"

#include "base/PrivateProfile.h"
#include "base/ProfileRecovery.h"
#include "base/Utf.h"
#include "model/EffectRecord.h"

#include <cctype>

namespace vy {
namespace {

struct SIntSetting {
    const char* section;
    const char* key;
    int defaultValue;
};
struct SStringSetting {
    const char* section;
    const char* key;
    const char* defaultValue;
};

// What the program reads once when the file is opened.
constexpr SIntSetting kIntSettings[] = {
    { settings::kSettings, "CloseBtnOperation", 1 },
    { settings::kSettings, "MainWndWidth", 0 },
    { settings::kSettings, "MainWndHeight", 0 },
    { settings::kSettings, "MainWinTopmost", 0 },
    { settings::kSettings, "MiniToTray", 0 },
    { settings::kHotKey, "OneTouchSoundTrack", 0 },
    { settings::kHotKey, "EnableHoey", 0 },
};
constexpr SStringSetting kStringSettings[] = {
    { settings::kStringSettings, "LatestPrjFile", "" },
    { settings::kHotKey, "OneTouchSoundTrackTxt", "" },
};
// Strings of the table hold at most this many characters.
constexpr size_t kMaxStringChars = 259;

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // The byte goes through unsigned char because std::tolower on a negative char value is
    // undefined.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// At most `units` UTF-16 units of the text, never cut inside a character.
std::string CutToChars(const std::string& text, size_t units)
{
    // Length is measured in UTF-16 units, not bytes, and a text that fits comes back unchanged. A
    // longer one goes through a field of units + 1, leaving room for the terminator; with 259
    // units, a 300-unit text comes back as at most 259.
    const std::u16string wide = Utf8ToUtf16(text);
    if (wide.size() <= units)
        return text;
    std::u16string field(units + 1, u'\0');
    CopyToFixedUtf16(wide, field.data(), field.size());
    return Utf16ToUtf8(ReadFixedUtf16(field.data(), field.size()));
}

} // namespace

CSettingsFile& CSettingsFile::Instance()
{
    // Built on the first call; C++ runs that construction once even when threads reach it
    // together.
    static CSettingsFile instance;
    return instance;
}

CSettingsFile::Key CSettingsFile::MakeKey(std::string_view section, std::string_view key)
{
    return { Lower(section), Lower(key) };
}

bool CSettingsFile::Open(const std::string& path)
{
    // A damaged file is kept beside the new one rather than read in part and
    // then rewritten.
    SProfileRecovery recovery;
    // An empty path skips the check and leaves the recovery at its default.
    if (!path.empty())
        recovery = CProfileRecovery::Check(path, true);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_recovery = recovery;
    }
    // An empty path counts as created, and the path is attached whatever the creation returned.
    const bool created = path.empty() || CPrivateProfile::CreateIfMissing(path);
    Attach(path);
    return created;
}

void CSettingsFile::Attach(const std::string& path)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_path = path;
    LoadTable();
}

void CSettingsFile::LoadTable()
{
    // Runs with m_mutex held by Attach. Both tables are rebuilt from scratch, so values from an
    // earlier path do not linger.
    m_ints.clear();
    m_strings.clear();
    for (const SIntSetting& setting : kIntSettings) {
        m_ints[MakeKey(setting.section, setting.key)] = m_path.empty()
            ? setting.defaultValue
            : CPrivateProfile::GetInt(m_path, setting.section, setting.key, setting.defaultValue);
    }
    for (const SStringSetting& setting : kStringSettings) {
        std::string value = m_path.empty()
            ? std::string(setting.defaultValue)
            : CPrivateProfile::GetString(m_path, setting.section, setting.key, setting.defaultValue);
        // Table strings are cut to kMaxStringChars when loaded; SetString stores its value uncut.
        value = CutToChars(value, kMaxStringChars);
        m_strings[MakeKey(setting.section, setting.key)] = value;
    }
}

SProfileRecovery CSettingsFile::Recovery() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_recovery;
}

std::string CSettingsFile::Path() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_path;
}

int CSettingsFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A table key is answered from memory; any other key is read from the file on each call.
    auto found = m_ints.find(MakeKey(section, key));
    if (found != m_ints.end())
        return found->second;
    if (m_path.empty())
        return defaultValue;
    return CPrivateProfile::GetInt(m_path, section, key, defaultValue);
}

bool CSettingsFile::SetInt(std::string_view section, std::string_view key, long value)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_path.empty())
        return false;
    auto found = m_ints.find(MakeKey(section, key));
    // Only keys already in the table change in memory, converted to int, while the file gets the
    // long as given. The memory copy changes before the write's result is known.
    if (found != m_ints.end())
        found->second = static_cast<int>(value);
    return CPrivateProfile::WriteInt(m_path, section, key, value);
}

std::string CSettingsFile::GetString(
    std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_strings.find(MakeKey(section, key));
    if (found != m_strings.end())
        return found->second;
    if (m_path.empty())
        return std::string(defaultValue);
    return CPrivateProfile::GetString(m_path, section, key, defaultValue);
}

bool CSettingsFile::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_path.empty())
        return false;
    auto found = m_strings.find(MakeKey(section, key));
    if (found != m_strings.end())
        found->second = std::string(value);
    return CPrivateProfile::WriteString(m_path, section, key, value);
}

bool CSettingsFile::ReadRecord(std::string_view section, std::string_view key, void* out, size_t size) const
{
    // Path copies the path under the lock, so the file access below runs without holding it.
    const std::string path = Path();
    return !path.empty() && CPrivateProfile::GetStruct(path, section, key, out, size);
}

bool CSettingsFile::WriteRecord(std::string_view section, std::string_view key, const void* data, size_t size)
{
    const std::string path = Path();
    return !path.empty() && CPrivateProfile::WriteStruct(path, section, key, data, size);
}

bool CSettingsFile::ReadEffect(std::string_view section, std::string_view key, EffectRecord& record) const
{
    // Reads into a local first, so `record` is left unchanged when the read fails.
    EffectRecord read;
    if (!ReadRecord(section, key, &read, sizeof read))
        return false;
    record = read;
    return true;
}

bool CSettingsFile::WriteEffect(std::string_view section, std::string_view key, const EffectRecord& record)
{
    return WriteRecord(section, key, &record, sizeof record);
}

bool CSettingsFile::ReadPreset(std::string_view section, std::string_view key, SPreset& preset) const
{
    SPreset read;
    if (!ReadRecord(section, key, &read, sizeof read))
        return false;
    preset = read;
    return true;
}

bool CSettingsFile::WritePreset(std::string_view section, std::string_view key, const SPreset& preset)
{
    return WriteRecord(section, key, &preset, sizeof preset);
}

size_t CSettingsFile::KeyCount(std::string_view section) const
{
    const std::string path = Path();
    return path.empty() ? 0 : CPrivateProfile::SectionEntries(path, section).size();
}

bool CSettingsFile::DeleteSection(std::string_view section)
{
    const std::string path = Path();
    return !path.empty() && CPrivateProfile::DeleteSection(path, section);
}

bool CSettingsFile::DeleteKey(std::string_view section, std::string_view key)
{
    const std::string path = Path();
    return !path.empty() && CPrivateProfile::DeleteKey(path, section, key);
}

} // namespace vy
