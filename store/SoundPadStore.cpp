/*
 * Keeps the sound pad's favorites, local files and downloads, with the volume and the last played
 * item, in a profile file of sections and keys, and mirrors the lists in memory. Each list has a
 * section of binary item heads under keys 0 to count-1 plus a count key, and a matching section
 * that holds each item's path as text. OpenStore or LoadFile must set the path before anything can
 * save; OpenStore chooses between loading, recovering and writing defaults. Every list change
 * rewrites all three lists through Save in one batch, while cloud pages live only in memory behind
 * m_cloudLock.
 */
#include "store/SoundPadStore.h"

#include "base/HotkeyText.h"
#include "base/Log.h"
#include "base/PrivateProfile.h"
#include "base/Utf.h"
#include "store/BuiltInSounds.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace vy {
namespace {

// Each list uses a pair of sections: binary heads in the first, paths as text in the second.
constexpr char kFavoritesSection[] = "HotkeyMood";
constexpr char kFavoritesPathSection[] = "HotkeyMoodPath";
constexpr char kLocalSection[] = "DIY";
constexpr char kLocalPathSection[] = "DIYPath";
constexpr char kDownloadSection[] = "Download";
constexpr char kDownloadPathSection[] = "DownloadPath";
constexpr char kConfigSection[] = "Config";
constexpr char kVolumeKey[] = "Volume";
constexpr char kLastPlayedSection[] = "LastPlayMood";
constexpr char kLastPlayedPathSection[] = "LastPlayMoodPath";
constexpr char kLastTotalSection[] = "LastPlayMoodTotal";
constexpr char kLastTotalKey[] = "MoodTotalTime";
// The count key sits among the numbered item keys of a head section.
constexpr char kCountKey[] = "count";
// The last played record and its path are each stored under this one key.
constexpr char kLastPlayedKey[] = "0";
// The rewrite happens on this copy, which then replaces the file.

bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool IsProfileBlank(char c)
{
    // Characters that count as blanks at either end of a value.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Reading a value trims blanks and one pair of surrounding quotes; a path
// that would lose either is written inside quotes so it reads back as is.
std::string ProfileValue(const std::string& text)
{
    // A path with a leading or trailing blank, or one already wrapped in a matching pair of quotes
    // such as 'a', gets one more pair of double quotes, which the reader strips again.
    bool quote = !text.empty()
        && (IsProfileBlank(text.front()) || IsProfileBlank(text.back())
            || (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()));
    return quote ? "\"" + text + "\"" : text;
}

int ClampVolume(int value)
{
    // Volumes outside 0 to 100 are pulled in: 150 becomes 100, and -5 becomes 0.
    return std::clamp(value, 0, 100);
}

// A section read once: keys compare without regard to case, the first of a
// name wins, as with the single-key calls.
class SectionValues {
public:
    // Keys are lowercased on the way in and on lookup, so "Count" and "count" name one entry.
    SectionValues(const std::string& path, std::string_view section)
    {
        for (auto& [key, value] : CPrivateProfile::SectionEntries(path, section))
            m_values.emplace(ToLowerAscii(key), std::move(value)); // emplace keeps the first
    }
    const std::string* Find(std::string_view key) const
    {
        auto it = m_values.find(ToLowerAscii(key));
        return it == m_values.end() ? nullptr : &it->second;
    }
    // Counts distinct keys, the count key included; LoadList caps the count with it.
    size_t Size() const { return m_values.size(); }

private:
    std::map<std::string, std::string> m_values;
};

bool WriteList(
    const std::string& file, const char* section, const char* pathSection, const std::vector<SoundItem>& list)
{
    // Both sections are deleted before rewriting, so keys past a shorter new list do not linger;
    // any failed write stops at once and returns false.
    if (!CPrivateProfile::DeleteSection(file, section) || !CPrivateProfile::DeleteSection(file, pathSection)
        || !CPrivateProfile::WriteInt(file, section, kCountKey, static_cast<long>(list.size())))
        return false;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string key = std::to_string(i);
        // Only the 76-byte head goes into the struct key; the path is written separately as text,
        // quoted where ProfileValue needs it.
        if (!CPrivateProfile::WriteStruct(file, section, key, &list[i], kSoundItemHeadSize)
            || !CPrivateProfile::WriteString(file, pathSection, key, ProfileValue(list[i].Path())))
            return false;
    }
    return true;
}

} // namespace

void CSoundPadStore::SetHotkeyRegistrar(IHotkeyRegistrar* registrar, std::function<bool()> switchedOn)
{
    // The switchedOn callback decides whether removals unregister and re-register hotkeys; without
    // a registrar, RegisterHotkeys does nothing.
    m_registrar = registrar;
    m_hotkeysSwitchedOn = std::move(switchedOn);
}

bool CSoundPadStore::HotkeysSwitchedOn() const
{
    // An empty callback counts as switched off.
    return m_hotkeysSwitchedOn && m_hotkeysSwitchedOn();
}

bool CSoundPadStore::OpenStore(const std::string& path)
{
    m_path = path;
    // Each open resets the hotkey id base and any recovery left from an earlier open.
    m_hotkeyIdBase = kFavoriteHotkeyIdBase;
    m_recovery = SProfileRecovery {};
    ProfileFileState state = CPrivateProfile::Inspect(path);
    // A missing file gets the defaults, with nothing set aside.
    if (state == ProfileFileState::kMissing)
        return WriteDefaults();
    if (state == ProfileFileState::kFine && HoldsLists(path)) {
        Load();
        return true;
    }
    // Every save writes the lists: a file without them (a first start
    // stopped half-way by an older version) holds nothing to keep.
    if (state == ProfileFileState::kFine)
        state = ProfileFileState::kEmpty;
    // A damaged or empty file is set aside before the store writes to the path.
    m_recovery = CProfileRecovery::SetAside(path, state);
    if (!m_recovery.SetAside()) {
        // Never write over what could not be kept.
        Load();
        return true;
    }
    // When the kept copy is readable and the file still holds lists, those lists are loaded and
    // rewritten in full by Save; otherwise the defaults replace them.
    if (m_recovery.keptReadable && HoldsLists(path)) {
        Load();
        return Save();
    }
    return WriteDefaults();
}

bool CSoundPadStore::HoldsLists(const std::string& path)
{
    // Any one of the three list sections, matched without regard to case, is enough; config or
    // last played sections alone are not.
    for (const std::string& name : CPrivateProfile::SectionNames(path))
        for (const char* list : { kFavoritesSection, kLocalSection, kDownloadSection })
            if (EqualsNoCase(name, list))
                return true;
    return false;
}

bool CSoundPadStore::WriteDefaults()
{
    m_favorites.clear();
    m_local.clear();
    m_downloaded.clear();
    m_lastPlayed = SoundItem {};
    m_loadReport = LoadReport {};
    // All nine built-in sounds become favorites in table order; the first eight get numpad keys 1
    // to 8, with row 0 taking numpad 1, and the ninth has no hotkey.
    for (size_t row = 0; row < kBuiltInSoundCount; ++row) {
        SoundItem item = BuiltInSoundItem(row);
        if (row < 8)
            item.hotkey = VkNumpad(static_cast<unsigned>(row) + 1); // no modifier
        m_favorites.push_back(item);
    }
    m_volume = kDefaultPadVolume;
    // Save creates the file with its whole content in one replacement: a
    // stop at any moment leaves either no file or the complete one.
    if (Save())
        return true;
    VY_LOG("cannot create the sound pad file %s", m_path.c_str());
    return false;
}

bool CSoundPadStore::LoadFile(const std::string& path)
{
    // Sets the path and loads without OpenStore's recovery or defaults; a file that is not there
    // leaves empty lists and returns false.
    m_path = path;
    return Load();
}

void CSoundPadStore::LoadList(
    std::string_view section, std::string_view pathSection, FileRule rule, std::vector<SoundItem>& list)
{
    list.clear();
    SectionValues heads(m_path, section);
    SectionValues paths(m_path, pathSection);
    const std::string* countText = heads.Find(kCountKey);
    // The count is read only when the key is present; without it the list loads empty.
    long count = countText ? CPrivateProfile::GetInt(m_path, section, kCountKey, 0) : 0;
    // A count beyond the keys present (a damaged or hand-edited file) would
    // only make us look up keys that cannot be there.
    count = std::clamp<long>(count, 0, static_cast<long>(heads.Size()));
    // Keys are read by number from 0 on; a missing number is counted as damaged and the next one
    // is still tried.
    for (long i = 0; i < count; ++i) {
        std::string key = std::to_string(i);
        const std::string* head = heads.Find(key);
        const std::string* path = paths.Find(key);
        SoundItem item;
        // An item is damaged when its head or path is missing, the path is empty, the head does
        // not decode, or SetPath refuses the path; damaged items are counted and left out.
        if (!head || !path || path->empty() || !DecodeProfileStruct(*head, &item, kSoundItemHeadSize)
            || !item.SetPath(*path)) {
            ++m_loadReport.damaged;
            continue;
        }
        item.name[kSoundNameChars - 1] = u'\0'; // a name filling all 32 units has no terminator
        // kAny keeps every item unchecked; kKeepMissing keeps an item whose file is absent and
        // counts it as unavailable; kDropMissing drops it and counts it under missingFiles.
        if (rule != FileRule::kAny && !IsRegularFile(*path)) {
            if (rule == FileRule::kKeepMissing) {
                ++m_loadReport.unavailable;
            } else {
                ++m_loadReport.missingFiles;
                continue;
            }
        }
        list.push_back(item);
    }
}

bool CSoundPadStore::Load()
{
    // Everything is reset first, so a file that is not there leaves empty lists and the default
    // volume.
    m_favorites.clear();
    m_local.clear();
    m_downloaded.clear();
    m_lastPlayed = SoundItem {};
    m_volume = kDefaultPadVolume;
    m_loadReport = LoadReport {};
    if (!IsRegularFile(m_path))
        return false;

    LoadList(kFavoritesSection, kFavoritesPathSection, FileRule::kAny, m_favorites);
    // A downloaded sound can be fetched again; a local file may only be
    // out of reach for now, and the user's list is theirs.
    LoadList(kLocalSection, kLocalPathSection, FileRule::kKeepMissing, m_local);
    LoadList(kDownloadSection, kDownloadPathSection, FileRule::kDropMissing, m_downloaded);

    SoundItem last;
    // The 80-byte record fills the head and two path units; on failure the item starts from
    // defaults.
    if (CPrivateProfile::GetStruct(m_path, kLastPlayedSection, kLastPlayedKey, &last, kLastPlayedRecordSize)) {
        last.name[kSoundNameChars - 1] = u'\0';
        // The record carries the first two path units; the path key has the
        // whole path.
        std::fill(std::begin(last.path), std::end(last.path), u'\0');
    } else {
        last = SoundItem {};
    }
    // A path that SetPath refuses leaves the item's path empty, since it was cleared or left at
    // its default.
    last.SetPath(CPrivateProfile::GetString(m_path, kLastPlayedPathSection, kLastPlayedKey));
    m_lastPlayed = last;

    // A hand-edited volume outside 0 to 100 is clamped on load.
    m_volume = ClampVolume(CPrivateProfile::GetInt(m_path, kConfigSection, kVolumeKey, kDefaultPadVolume));
    return true;
}

bool CSoundPadStore::Save()
{
    // Without a path from OpenStore or LoadFile there is nothing to write.
    if (m_path.empty())
        return false;
    // One replacement of the file for the whole save: a stop half-way never
    // leaves the lists deleted but not yet rewritten.
    CProfileBatch batch(m_path);
    // The file is created if missing, then each list and the volume are written in order; the
    // first failure stops the chain and the batch is aborted. Save does not write the last played
    // item or the total; SetLastPlayed and SetLastTotal write those keys.
    bool ok = CPrivateProfile::CreateIfMissing(m_path)
        && WriteList(m_path, kFavoritesSection, kFavoritesPathSection, m_favorites)
        && WriteList(m_path, kLocalSection, kLocalPathSection, m_local)
        && WriteList(m_path, kDownloadSection, kDownloadPathSection, m_downloaded)
        && CPrivateProfile::WriteInt(m_path, kConfigSection, kVolumeKey, m_volume);
    if (ok) {
        ok = batch.Commit();
    } else {
        batch.Abort();
    }
    if (!ok)
        VY_LOG("cannot save the sound pad file %s", m_path.c_str());
    return ok;
}

bool CSoundPadStore::AddFavorite(const SoundItem& item)
{
    // There is no duplicate check, and hotkeys are not re-registered here.
    m_favorites.push_back(item);
    return Save();
}

bool CSoundPadStore::RemoveFavorite(size_t index)
{
    if (index >= m_favorites.size())
        return false;
    // Registered ids follow list positions, so hotkeys are dropped before the erase and registered
    // again after it, but only when switched on.
    bool switchedOn = HotkeysSwitchedOn();
    if (switchedOn)
        UnregisterHotkeys();
    m_favorites.erase(m_favorites.begin() + static_cast<std::ptrdiff_t>(index));
    if (switchedOn)
        RegisterHotkeys();
    return Save();
}

bool CSoundPadStore::RemoveFavoritesLike(const SoundItem& item)
{
    bool switchedOn = HotkeysSwitchedOn();
    if (switchedOn)
        UnregisterHotkeys();
    // Matches name and path exactly, case included, and removes every match; the result says
    // whether any were removed, whatever Save returns.
    const std::u16string name = item.NameUtf16();
    const std::u16string path = item.PathUtf16();
    size_t before = m_favorites.size();
    std::erase_if(m_favorites,
        [&](const SoundItem& favorite) { return favorite.NameUtf16() == name && favorite.PathUtf16() == path; });
    bool removed = m_favorites.size() != before;
    if (switchedOn)
        RegisterHotkeys();
    Save();
    return removed;
}

bool CSoundPadStore::IsFavorite(const SoundItem& item) const
{
    const std::u16string name = item.NameUtf16();
    const std::u16string path = item.PathUtf16();
    return std::any_of(m_favorites.begin(), m_favorites.end(), [&](const SoundItem& favorite) {
        // Looser than RemoveFavoritesLike: a path or a name equal without regard to case is
        // enough, so an item can count as a favorite here yet match nothing there.
        return EqualsNoCase(favorite.PathUtf16(), path) || EqualsNoCase(favorite.NameUtf16(), name);
    });
}

uint32_t CSoundPadStore::GetFavoriteHotkey(size_t index) const
{
    // Out of range reads as 0, the same as no hotkey.
    return index < m_favorites.size() ? m_favorites[index].hotkey : 0;
}

bool CSoundPadStore::SetFavoriteHotkey(size_t index, uint32_t hotkey)
{
    if (index >= m_favorites.size())
        return false;
    // The new hotkey is saved but not registered; RegisterHotkeys picks it up on its next call.
    m_favorites[index].hotkey = hotkey;
    return Save();
}

bool CSoundPadStore::IsPadHotkeyUsed(uint32_t hotkey) const
{
    // 0 means no hotkey and is never reported as in use.
    return hotkey != 0 && std::any_of(m_favorites.begin(), m_favorites.end(), [&](const SoundItem& favorite) {
        return favorite.hotkey == hotkey;
    });
}

bool CSoundPadStore::AddLocal(const SoundItem& item)
{
    const std::u16string name = item.NameUtf16();
    // A local item with exactly the same name is replaced, and the new one goes to the end of the
    // list.
    std::erase_if(m_local, [&](const SoundItem& local) { return local.NameUtf16() == name; });
    m_local.push_back(item);
    return Save();
}

bool CSoundPadStore::RemoveLocal(size_t index)
{
    if (index >= m_local.size())
        return false;
    m_local.erase(m_local.begin() + static_cast<std::ptrdiff_t>(index));
    return Save();
}

bool CSoundPadStore::RenameLocal(size_t index, std::string_view name)
{
    if (index >= m_local.size())
        return false;
    // SetName cuts a name that is too long; the cut is not reported, and the new name may equal
    // another item's name.
    m_local[index].SetName(name);
    return Save();
}

bool CSoundPadStore::AddDownloaded(const SoundItem& item)
{
    // An entry with the same cloudId is replaced, and the new one goes to the end.
    std::erase_if(m_downloaded, [&](const SoundItem& entry) { return entry.cloudId == item.cloudId; });
    m_downloaded.push_back(item);
    return Save();
}

std::optional<SoundItem> CSoundPadStore::FindDownloaded(int32_t cloudId) const
{
    // The first entry with that cloudId is returned as a copy.
    for (const SoundItem& entry : m_downloaded)
        if (entry.cloudId == cloudId)
            return entry;
    return std::nullopt;
}

void CSoundPadStore::ClearCloudPages()
{
    // Pages and titles are parallel vectors under one lock: a page's index is also its title's
    // index.
    std::lock_guard<zan_util::CLock> guard(m_cloudLock);
    m_cloudPages.clear();
    m_cloudTitles.clear();
}

int CSoundPadStore::AddCloudPage(std::string_view title)
{
    // A page without a title is refused, returning -1 as for a size mismatch.
    if (title.empty())
        return -1;
    std::lock_guard<zan_util::CLock> guard(m_cloudLock);
    m_cloudPages.emplace_back();
    m_cloudTitles.emplace_back(title);
    if (m_cloudPages.size() != m_cloudTitles.size())
        return -1;
    // The new page's index, which the page calls below take.
    return static_cast<int>(m_cloudPages.size() - 1);
}

bool CSoundPadStore::SetCloudPageItems(size_t page, const std::vector<SoundItem>& items)
{
    std::lock_guard<zan_util::CLock> guard(m_cloudLock);
    if (page >= m_cloudPages.size())
        return false;
    // Replaces the page's whole item list.
    m_cloudPages[page] = items;
    return true;
}

bool CSoundPadStore::AddCloudPageItem(size_t page, const SoundItem& item)
{
    std::lock_guard<zan_util::CLock> guard(m_cloudLock);
    if (page >= m_cloudPages.size())
        return false;
    m_cloudPages[page].push_back(item);
    return true;
}

size_t CSoundPadStore::GetCloudPageCount() const
{
    std::lock_guard<zan_util::CLock> guard(m_cloudLock);
    return m_cloudPages.size();
}

std::string CSoundPadStore::GetCloudPageTitle(size_t page) const
{
    std::lock_guard<zan_util::CLock> guard(m_cloudLock);
    return page < m_cloudTitles.size() ? m_cloudTitles[page] : std::string();
}

std::vector<SoundItem> CSoundPadStore::GetCloudPageItems(size_t page) const
{
    std::lock_guard<zan_util::CLock> guard(m_cloudLock);
    // Returns a copy, so the caller can read it after the lock is released.
    return page < m_cloudPages.size() ? m_cloudPages[page] : std::vector<SoundItem>();
}

std::optional<SoundItem> CSoundPadStore::GetCloudItem(size_t page, size_t index) const
{
    std::lock_guard<zan_util::CLock> guard(m_cloudLock);
    if (page >= m_cloudPages.size() || index >= m_cloudPages[page].size())
        return std::nullopt;
    return m_cloudPages[page][index];
}

bool CSoundPadStore::SetCloudItemStatus(size_t page, size_t index, int32_t status)
{
    std::lock_guard<zan_util::CLock> guard(m_cloudLock);
    if (page >= m_cloudPages.size() || index >= m_cloudPages[page].size())
        return false;
    // Only the status changes; nothing from the cloud pages is saved to the file.
    m_cloudPages[page][index].downloadStatus = status;
    return true;
}

void CSoundPadStore::RegisterHotkeys()
{
    // Without a registrar nothing is registered, and earlier ids stay recorded.
    if (!m_registrar)
        return;
    // Ids follow list positions: what an earlier call registered may now
    // belong to another favorite.
    UnregisterHotkeys();
    for (size_t i = 0; i < m_favorites.size(); ++i) {
        uint32_t hotkey = m_favorites[i].hotkey;
        if (hotkey == 0)
            continue;
        // Ids are the base plus the list position: the fourth favorite takes base + 3.
        int id = m_hotkeyIdBase + static_cast<int>(i);
        // Only successful registrations are recorded, so UnregisterHotkeys releases just those; a
        // refused hotkey is logged and skipped.
        if (m_registrar->RegisterHotkey(id, hotkey))
            m_registeredIds.push_back(id);
        else
            VY_LOG("hotkey %s of sound pad %zu is not available", HotkeyText(hotkey).c_str(), i);
    }
}

void CSoundPadStore::UnregisterHotkeys()
{
    if (m_registrar)
        for (int id : m_registeredIds)
            m_registrar->UnregisterHotkey(id);
    // The ids are forgotten even without a registrar.
    m_registeredIds.clear();
}

bool CSoundPadStore::SetVolume(int value, bool write)
{
    // Memory always takes the clamped volume; with write false, the file is left as it is.
    m_volume = ClampVolume(value);
    return !write || CPrivateProfile::WriteInt(m_path, kConfigSection, kVolumeKey, m_volume);
}

bool CSoundPadStore::SetLastPlayed(const SoundItem& item)
{
    CProfileBatch batch(m_path);
    m_lastPlayed = item;
    // The 80-byte record carries the head and the first two path units; the full path follows
    // under the path section.
    bool ok = CPrivateProfile::WriteStruct(
        m_path, kLastPlayedSection, kLastPlayedKey, &m_lastPlayed, kLastPlayedRecordSize);
    // The path is written even when the record write failed; the result is true only when both
    // writes and the commit succeed.
    ok = CPrivateProfile::WriteString(m_path, kLastPlayedPathSection, kLastPlayedKey, ProfileValue(m_lastPlayed.Path()))
        && ok;
    return batch.Commit() && ok;
}

bool CSoundPadStore::SetLastPlayed(const SoundItem& item, int totalSeconds)
{
    CProfileBatch batch(m_path);
    // Both the item and the total are attempted, with one outer batch around them.
    bool ok = SetLastPlayed(item);
    ok = SetLastTotal(totalSeconds) && ok;
    return batch.Commit() && ok;
}

int CSoundPadStore::GetLastTotal() const
{
    // A negative stored total reads as 0.
    return std::max(0, CPrivateProfile::GetInt(m_path, kLastTotalSection, kLastTotalKey, 0));
}

bool CSoundPadStore::SetLastTotal(int seconds)
{
    // Negative seconds are stored as 0.
    return CPrivateProfile::WriteInt(m_path, kLastTotalSection, kLastTotalKey, std::max(0, seconds));
}

} // namespace vy
