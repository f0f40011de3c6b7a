/*
 * Tests CSoundPadStore against its profile file: the first start that writes the nine built-in
 * favorites, reading a fixture with damaged entries, keeping the local and downloaded lists,
 * saving volume, last-played and hotkeys, and recovering a damaged file into a .bak copy. Most
 * tests open a store on a file in a fresh CTempDir and change it through the store. They then open
 * a second store on the same file to show each change was saved at once. Hotkey tests plug in a
 * fake registrar through SetHotkeyRegistrar, the cloud-page tests need no file, and the last tests
 * watch the folder with inotify to count file replacements.
 */
#include "store/SoundPadStore.h"
#include "base/HotkeyText.h"
#include "base/PrivateProfile.h"
#include "base/Utf.h"
#include "store/BuiltInSounds.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using vy::CPrivateProfile;
using vy::CSoundPadStore;
using vy::SoundItem;
using vy::test::CTempDir;
using vy::test::ReadFileBytes;
using vy::test::WriteFileBytes;

namespace {

// A registrar that behaves like the platform's: an id or a key can be held
// only once, and keys listed in `taken` belong to another program.
class CKeyboardRegistrar : public vy::IHotkeyRegistrar {
public:
    // Refuses an id already held, a key listed in taken, or a key held under another id, so a
    // store that registers twice without releasing, or gives two favorites one key, sees a
    // failure.
    bool RegisterHotkey(int id, uint32_t hotkey) override
    {
        if (held.count(id) || taken.count(hotkey))
            return false;
        for (const auto& [otherId, otherKey] : held)
            if (otherKey == hotkey)
                return false;
        held[id] = hotkey;
        return true;
    }
    // Releasing an id that is not held does nothing, since erasing a missing map key removes
    // nothing.
    void UnregisterHotkey(int id) override { held.erase(id); }

    // Maps each registration id to the key held under it; tests compare the whole map to check ids
    // and keys together.
    std::map<int, uint32_t> held;
    std::set<uint32_t> taken;
};

// Builds an item through MakeSoundItem and records a test failure naming the path if it is
// refused; the item is returned either way, so the test goes on.
SoundItem Item(int32_t kind, const std::string& name, const std::string& path, int32_t cloudId = 0, uint32_t hotkey = 0)
{
    SoundItem item;
    EXPECT_TRUE(vy::MakeSoundItem(kind, name, path, cloudId, item, hotkey)) << path;
    return item;
}

// Creates the parent folders, then writes a three-byte file, so the path exists when the store
// checks for the sound file.
void Touch(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, "ID3");
}

std::string Fixture(const std::string& name)
{
    return vy::test::SourceDir() + "/tests/data/store/" + name;
}

// The fixture with "{DIR}" replaced by `dir`, still UTF-16LE with its mark.
std::string FixtureIn(const std::string& name, const std::string& dir)
{
    // Skips the two-byte order mark and joins each following byte pair low byte first, so bytes
    // 0x41 0x00 give u'A'; an odd last byte is ignored.
    std::string bytes = ReadFileBytes(Fixture(name));
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::u16string marker = u"{DIR}";
    std::u16string folder = vy::Utf8ToUtf16(dir);
    // Replaces every marker, so one fixture can name the temporary folder in several entries; the
    // folder is converted to UTF-16 first so it matches the text.
    for (size_t at; (at = text.find(marker)) != std::u16string::npos;)
        text.replace(at, marker.size(), folder);
    // Re-encodes with the FF FE mark and each unit low byte first, the layout the fixture was read
    // in.
    std::string out = "\xFF\xFE";
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

std::vector<std::string> Names(const std::vector<SoundItem>& items)
{
    std::vector<std::string> names;
    for (const SoundItem& item : items)
        names.push_back(item.Name());
    return names;
}

} // namespace

TEST(SoundPadStore, FirstStartWritesTheNineBuiltInFavorites)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    CSoundPadStore store;
    // OpenStore creates the missing file and fills it with the defaults.
    ASSERT_TRUE(store.OpenStore(file));

    // Byte for byte what the Windows calls write on a first start.
    ASSERT_FALSE(ReadFileBytes(Fixture("mood_first_start.db")).empty());
    EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(Fixture("mood_first_start.db")));

    ASSERT_EQ(store.GetFavorites().size(), 9u);
    // The first eight favorites carry Num 1 to Num 8; the ninth has no hotkey, which HotkeyText
    // renders as an empty string.
    const char* const keys[] = { "Num 1", "Num 2", "Num 3", "Num 4", "Num 5", "Num 6", "Num 7", "Num 8", "" };
    for (size_t i = 0; i < 9; ++i) {
        const SoundItem& favorite = store.GetFavorites()[i];
        EXPECT_EQ(favorite.kind, vy::kSoundKindBuiltIn);
        EXPECT_EQ(favorite.Name(), vy::BuiltInSounds()[i].name);
        EXPECT_EQ(favorite.Path(), vy::BuiltInSounds()[i].resource);
        EXPECT_EQ(vy::HotkeyText(favorite.hotkey), keys[i]);
    }
    // 50 is the volume a first start gives.
    EXPECT_EQ(store.GetVolume(), 50);
    EXPECT_TRUE(store.GetLocalItems().empty());
    EXPECT_TRUE(store.GetDownloadedItems().empty());

    // A second start reads it back unchanged and writes nothing.
    CSoundPadStore again;
    ASSERT_TRUE(again.OpenStore(file));
    EXPECT_EQ(Names(again.GetFavorites()), Names(store.GetFavorites()));
    // Index 7 is the eighth favorite, Num 8 in the table above, read back as its stored value
    // 0x68.
    EXPECT_EQ(again.GetFavoriteHotkey(7), 0x68u);
    // Comparing again after the second open shows that reading alone does not rewrite the file.
    EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(Fixture("mood_first_start.db")));
}

TEST(SoundPadStore, OpenFailsWhereNoFileCanBeMade)
{
    CTempDir dir;
    CSoundPadStore store;
    // The parent folder does not exist and OpenStore makes no folders, so no file can be created.
    EXPECT_FALSE(store.OpenStore(dir.File("no such folder/mood.db")));
    // A store that could not be opened saves nothing anywhere.
    EXPECT_FALSE(store.Save());
    EXPECT_FALSE(std::filesystem::exists(dir.File("no such folder")));
}

TEST(SoundPadStore, ReadsAFileWrittenOnWindowsAndSkipsDamagedEntries)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    // The fixture holds {DIR} wherever an entry needs this temporary folder's absolute path, so
    // local and downloaded entries point at the files touched below.
    WriteFileBytes(file, FixtureIn("mood_windows.db", dir.Path()));
    Touch(dir.File("一.mp3"));
    Touch(dir.File("my clip.mp3"));
    Touch(dir.File("CloudSound/4711.mp3"));
    // gone.mp3 and CloudSound/4712.mp3 were deleted outside the program.

    CSoundPadStore store;
    ASSERT_TRUE(store.OpenStore(file));

    // Favorites 2 (checksum), 3 (75 bytes), 4 (empty path), 6 (no path) are
    // skipped; a favorite's file is not required to exist.
    ASSERT_EQ(Names(store.GetFavorites()), (std::vector<std::string> { "大哄笑", "我的声音🎤", "云端下载" }));
    const SoundItem& voice = store.GetFavorites()[1];
    EXPECT_EQ(voice.kind, vy::kSoundKindFile);
    // A backslash path that cannot exist on this system is kept as text, since favorites need no
    // file.
    EXPECT_EQ(voice.Path(), "C:\\Users\\主播\\Music\\voice.mp3");
    EXPECT_EQ(vy::HotkeyText(voice.hotkey), "Ctrl+Alt+Num 1");
    EXPECT_EQ(store.GetFavorites()[2].cloudId, 4711);
    EXPECT_EQ(vy::HotkeyText(store.GetFavoriteHotkey(2)), "Shift+F5");
    // 0x61 is Num 1, the same key a first start gives favorite 0.
    EXPECT_EQ(store.GetFavoriteHotkey(0), 0x61u);

    // A local file out of reach (not mounted yet) keeps its pad.
    ASSERT_EQ(Names(store.GetLocalItems()), (std::vector<std::string> { "本地一", "已删除", "My Clip" }));
    // gone.mp3 keeps its local pad while the download with id 4712 is dropped: the report below
    // counts the absent local file as unavailable and the absent download as a missing file.
    EXPECT_EQ(store.GetLocalItems()[1].Path(), dir.File("gone.mp3"));
    EXPECT_EQ(store.GetLocalItems()[2].Path(), dir.File("my clip.mp3"));
    ASSERT_EQ(store.GetDownloadedItems().size(), 1u);
    EXPECT_EQ(store.GetDownloadedItems()[0].cloudId, 4711);
    EXPECT_FALSE(store.FindDownloaded(4712).has_value());

    EXPECT_EQ(store.GetVolume(), 73);
    EXPECT_EQ(store.GetLastPlayed().Name(), "笑声");
    EXPECT_EQ(store.GetLastPlayed().Path(), "C:\\录音\\笑.mp3");
    EXPECT_EQ(store.GetLastPlayed().kind, vy::kSoundKindFile);
    EXPECT_EQ(store.GetLastTotal(), 83);
    // The four skipped favorites give damaged 4, the dropped download gives missingFiles 1, and
    // the absent local file gives unavailable 1.
    EXPECT_EQ(store.GetLoadReport().damaged, 4);
    EXPECT_EQ(store.GetLoadReport().missingFiles, 1);
    EXPECT_EQ(store.GetLoadReport().unavailable, 1);

    // The next save drops what was skipped and keeps what it does not own.
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(CPrivateProfile::GetInt(file, "HotkeyMood", "count", -1), 3);
    EXPECT_EQ(CPrivateProfile::GetInt(file, "DIY", "count", -1), 3);
    EXPECT_EQ(CPrivateProfile::GetString(file, "DIYPath", "1"), dir.File("gone.mp3"));
    EXPECT_EQ(CPrivateProfile::GetInt(file, "Download", "count", -1), 1);
    EXPECT_EQ(CPrivateProfile::GetString(file, "DIYPath", "2"), dir.File("my clip.mp3"));
    // Only one download is written, so DownloadPath has no key 1 and the fallback value comes
    // back.
    EXPECT_EQ(CPrivateProfile::GetString(file, "DownloadPath", "1", "absent"), "absent");
    // Last-played path and total time pass through the save unchanged.
    EXPECT_EQ(CPrivateProfile::GetString(file, "LastPlayMoodPath", "0"), "C:\\录音\\笑.mp3");
    EXPECT_EQ(CPrivateProfile::GetInt(file, "LastPlayMoodTotal", "MoodTotalTime", 0), 83);

    CSoundPadStore reloaded;
    ASSERT_TRUE(reloaded.OpenStore(file));
    EXPECT_EQ(Names(reloaded.GetFavorites()), Names(store.GetFavorites()));
    // 0x00030061 is the stored form of favorite 1's Ctrl+Alt+Num 1, which survives the save.
    EXPECT_EQ(reloaded.GetFavoriteHotkey(1), 0x00030061u);
    EXPECT_EQ(Names(reloaded.GetLocalItems()), Names(store.GetLocalItems()));
    // After the save nothing damaged or missing is left, but gone.mp3 is still absent and is
    // reported again.
    EXPECT_EQ(reloaded.GetLoadReport().damaged, 0);
    EXPECT_EQ(reloaded.GetLoadReport().missingFiles, 0);
    EXPECT_EQ(reloaded.GetLoadReport().unavailable, 1);
}

TEST(SoundPadStore, CountsBeyondTheEntriesPresentAreHarmless)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    CSoundPadStore store;
    ASSERT_TRUE(store.OpenStore(file));
    // A count larger than the entries present loads only the nine that exist; a negative or
    // non-numeric count loads none; 3 loads the first three.
    const struct {
        const char* count;
        size_t favorites;
    } cases[] = { { "2000000000", 9 }, { "-5", 0 }, { "3", 3 }, { "abc", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(CPrivateProfile::WriteString(file, "HotkeyMood", "count", c.count));
        // Load rereads the file in place. Later cases still find entries after the -5 case, so
        // loading with a smaller count leaves the entries in the file.
        ASSERT_TRUE(store.Load());
        EXPECT_EQ(store.GetFavorites().size(), c.favorites);
    }
}

TEST(SoundPadStore, IsFavoriteIgnoresCaseWhileRemovingLikeComparesExactly)
{
    CTempDir dir;
    CSoundPadStore store;
    ASSERT_TRUE(store.OpenStore(dir.File("mood.db")));
    // Adding the same item twice is allowed, giving 11 favorites together with the nine built-ins.
    ASSERT_TRUE(store.AddFavorite(Item(vy::kSoundKindFile, "Clip", "/home/u/Music/Clip.mp3")));
    ASSERT_TRUE(store.AddFavorite(Item(vy::kSoundKindFile, "Clip", "/home/u/Music/Clip.mp3")));

    const struct {
        const char* name;
        const char* path;
        bool favorite;
    } cases[] = {
        { "Other", "/HOME/u/music/clip.MP3", true }, // same path, other case
        { "CLIP", "/elsewhere.mp3", true }, // same name, other case
        { "掌声", "/elsewhere.mp3", true }, // a built-in favorite's name
        { "Other", "dj_zs", true }, // a built-in favorite's resource
        { "Clip2", "/home/u/Music/Clip2.mp3", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // IsFavorite matches on name or path, ignoring case, and checks the built-in favorites
        // too.
        EXPECT_EQ(store.IsFavorite(Item(vy::kSoundKindFile, c.name, c.path)), c.favorite);
    }

    // Only name and path equal in every letter count.
    EXPECT_FALSE(store.RemoveFavoritesLike(Item(vy::kSoundKindFile, "Clip", "/home/u/music/clip.mp3")));
    EXPECT_FALSE(store.RemoveFavoritesLike(Item(vy::kSoundKindFile, "clip", "/home/u/Music/Clip.mp3")));
    EXPECT_FALSE(store.RemoveFavoritesLike(Item(vy::kSoundKindFile, "Clip", "/home/u/Music/Other.mp3")));
    EXPECT_EQ(store.GetFavorites().size(), 11u);
    // Both identical copies go in one call, and the result is written at once, as the count in the
    // file shows.
    EXPECT_TRUE(store.RemoveFavoritesLike(Item(vy::kSoundKindFile, "Clip", "/home/u/Music/Clip.mp3")));
    EXPECT_EQ(store.GetFavorites().size(), 9u);
    EXPECT_EQ(CPrivateProfile::GetInt(store.GetPath(), "HotkeyMood", "count", -1), 9);
}

TEST(SoundPadStore, AddLocalReplacesAnEntryOfTheSameNameAtTheEnd)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    for (const char* name : { "a.mp3", "b.mp3", "c.mp3", "b2.mp3" })
        Touch(dir.File(name));
    CSoundPadStore store;
    ASSERT_TRUE(store.OpenStore(file));
    // Names are compared exactly: the second Bell removes the first and is appended with its new
    // path, while bell is added as a separate entry.
    ASSERT_TRUE(store.AddLocal(Item(vy::kSoundKindFile, "鼓声", dir.File("a.mp3"))));
    ASSERT_TRUE(store.AddLocal(Item(vy::kSoundKindFile, "Bell", dir.File("b.mp3"))));
    ASSERT_TRUE(store.AddLocal(Item(vy::kSoundKindFile, "Horn", dir.File("c.mp3"))));
    ASSERT_TRUE(store.AddLocal(Item(vy::kSoundKindFile, "Bell", dir.File("b2.mp3"))));
    ASSERT_TRUE(store.AddLocal(Item(vy::kSoundKindFile, "bell", dir.File("b.mp3")))); // another name

    // Trace: 鼓声, Bell(b.mp3), Horn, then Bell(b2.mp3) drops the earlier Bell and goes last, then
    // bell goes after it.
    const std::vector<std::string> expected { "鼓声", "Horn", "Bell", "bell" };
    EXPECT_EQ(Names(store.GetLocalItems()), expected);
    EXPECT_EQ(store.GetLocalItems()[2].Path(), dir.File("b2.mp3"));

    CSoundPadStore reloaded;
    ASSERT_TRUE(reloaded.OpenStore(file));
    EXPECT_EQ(Names(reloaded.GetLocalItems()), expected);
    EXPECT_EQ(reloaded.GetLocalItems()[2].Path(), dir.File("b2.mp3"));

    // Rename and remove; indexes out of range change nothing.
    EXPECT_TRUE(reloaded.RenameLocal(1, "喇叭"));
    EXPECT_TRUE(reloaded.RemoveLocal(0));
    EXPECT_FALSE(reloaded.RemoveLocal(3));
    EXPECT_FALSE(reloaded.RenameLocal(3, "x"));
    CSoundPadStore third;
    ASSERT_TRUE(third.OpenStore(file));
    // After the edits, 鼓声 is gone, Horn is renamed 喇叭, and both bells are unchanged.
    EXPECT_EQ(Names(third.GetLocalItems()), (std::vector<std::string> { "喇叭", "Bell", "bell" }));
}

TEST(SoundPadStore, DownloadedEntryWhoseFileWasDeletedIsGoneAfterTheNextStart)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    Touch(dir.File("CloudSound/7.mp3"));
    Touch(dir.File("CloudSound/8.mp3"));
    Touch(dir.File("CloudSound/8b.mp3"));
    {
        CSoundPadStore store;
        ASSERT_TRUE(store.OpenStore(file));
        // Downloaded items are keyed by cloud id, as the replacement below shows.
        ASSERT_TRUE(store.AddDownloaded(Item(vy::kSoundKindFile, "七", dir.File("CloudSound/7.mp3"), 7)));
        ASSERT_TRUE(store.AddDownloaded(Item(vy::kSoundKindFile, "八", dir.File("CloudSound/8.mp3"), 8)));
        // The same cloud id again replaces the entry.
        ASSERT_TRUE(store.AddDownloaded(Item(vy::kSoundKindFile, "八b", dir.File("CloudSound/8b.mp3"), 8)));
        ASSERT_EQ(store.GetDownloadedItems().size(), 2u);
        ASSERT_TRUE(store.FindDownloaded(8).has_value());
        EXPECT_EQ(store.FindDownloaded(8)->Name(), "八b");
    }
    // The file is deleted between runs, and the next OpenStore detects it.
    std::filesystem::remove(dir.File("CloudSound/7.mp3"));

    CSoundPadStore store;
    ASSERT_TRUE(store.OpenStore(file));
    ASSERT_EQ(Names(store.GetDownloadedItems()), (std::vector<std::string> { "八b" }));
    EXPECT_FALSE(store.FindDownloaded(7).has_value());
    // The dropped entry counts as one missing file.
    EXPECT_EQ(store.GetLoadReport().missingFiles, 1);
    // Still in the file until the next save.
    EXPECT_EQ(CPrivateProfile::GetInt(file, "Download", "count", -1), 2);
    ASSERT_TRUE(store.Save());
    // Save writes only the surviving entry, which is now at index 0.
    EXPECT_EQ(CPrivateProfile::GetInt(file, "Download", "count", -1), 1);
    EXPECT_EQ(CPrivateProfile::GetString(file, "DownloadPath", "0"), dir.File("CloudSound/8b.mp3"));
}

TEST(SoundPadStore, RemovingAFavoriteMovesTheLaterHotkeysToTheirNewIds)
{
    CTempDir dir;
    CKeyboardRegistrar keyboard;
    bool switchedOn = true;
    CSoundPadStore store;
    // The callback is the switch the store checks before re-registering keys after a removal; here
    // it is a flag the test can turn off.
    store.SetHotkeyRegistrar(&keyboard, [&] { return switchedOn; });
    ASSERT_TRUE(store.OpenStore(dir.File("mood.db")));
    // Keep five favorites: the built-ins 0 to 4 with Num 1 to Num 5.
    while (store.GetFavorites().size() > 5)
        ASSERT_TRUE(store.RemoveFavorite(5));
    store.RegisterHotkeys();
    // Registration ids are 14000 plus the favorite's index.
    ASSERT_EQ(keyboard.held,
        (std::map<int, uint32_t> {
            { 14000, 0x61 }, { 14001, 0x62 }, { 14002, 0x63 }, { 14003, 0x64 }, { 14004, 0x65 } }));

    // Removing index 2 releases Num 3, and Num 4 and Num 5 move from ids 14003 and 14004 down to
    // 14002 and 14003.
    ASSERT_TRUE(store.RemoveFavorite(2));
    EXPECT_EQ(keyboard.held,
        (std::map<int, uint32_t> { { 14000, 0x61 }, { 14001, 0x62 }, { 14002, 0x64 }, { 14003, 0x65 } }));
    EXPECT_EQ(store.GetFavoriteHotkey(2), 0x64u);

    // Removals of items like another work the same way.
    ASSERT_TRUE(store.RemoveFavoritesLike(vy::BuiltInSoundItem(0)));
    EXPECT_EQ(keyboard.held, (std::map<int, uint32_t> { { 14000, 0x62 }, { 14001, 0x64 }, { 14002, 0x65 } }));

    // With the switch off the keys are left to whoever switches them on.
    store.UnregisterHotkeys();
    switchedOn = false;
    ASSERT_TRUE(store.RemoveFavorite(0));
    // With the switch off, the removal re-registers nothing.
    EXPECT_TRUE(keyboard.held.empty());
    // An explicit RegisterHotkeys registers even with the switch off, using the shifted ids.
    store.RegisterHotkeys();
    EXPECT_EQ(keyboard.held, (std::map<int, uint32_t> { { 14000, 0x64 }, { 14001, 0x65 } }));
}

TEST(SoundPadStore, HotkeyRegistrationSkipsTakenKeysAndReleasesExactlyWhatItHolds)
{
    CTempDir dir;
    CKeyboardRegistrar keyboard;
    keyboard.taken.insert(0x63); // Num 3 belongs to another program
    CSoundPadStore store;
    store.SetHotkeyRegistrar(&keyboard, [] { return true; });
    ASSERT_TRUE(store.OpenStore(dir.File("mood.db")));

    store.RegisterHotkeys();
    EXPECT_EQ(keyboard.held.size(), 7u); // eight keys, one taken; row 8 has none
    // Id 14002 belongs to favorite 2, whose Num 3 is taken.
    EXPECT_FALSE(keyboard.held.count(14002));
    EXPECT_EQ(store.GetFavoriteHotkey(2), 0x63u); // the value is kept regardless

    // Registering again does not collide with its own earlier registrations.
    store.RegisterHotkeys();
    // The count stays 7, so earlier registrations are not doubled or refused as duplicates.
    EXPECT_EQ(keyboard.held.size(), 7u);

    // A hotkey changed while registered is still released by id.
    ASSERT_TRUE(store.SetFavoriteHotkey(0, 0));
    store.UnregisterHotkeys();
    EXPECT_TRUE(keyboard.held.empty());
    // The store also forgets the ids it released.
    EXPECT_TRUE(store.GetRegisteredHotkeyIds().empty());
}

TEST(SoundPadStore, FavoriteHotkeysAreStoredAndCheckedForUse)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    CSoundPadStore store;
    ASSERT_TRUE(store.OpenStore(file));
    // Built from modifier flags and a function key through MakeHotkey.
    const uint32_t ctrlAltF9 = vy::MakeHotkey(vy::kHotkeyCtrl | vy::kHotkeyAlt, vy::VkFunction(9));

    // 0x61, Num 1, is favorite 0's key from the defaults.
    EXPECT_TRUE(store.IsPadHotkeyUsed(0x61));
    EXPECT_FALSE(store.IsPadHotkeyUsed(0)); // row 8 has no hotkey, yet 0 is never "used"
    EXPECT_FALSE(store.IsPadHotkeyUsed(ctrlAltF9));
    // Index 8 is the ninth favorite, which had no hotkey.
    ASSERT_TRUE(store.SetFavoriteHotkey(8, ctrlAltF9));
    EXPECT_TRUE(store.IsPadHotkeyUsed(ctrlAltF9));
    // The nine favorites use indexes 0 to 8, so index 9 has none; the call fails and
    // GetFavoriteHotkey gives 0 for it.
    EXPECT_FALSE(store.SetFavoriteHotkey(9, 0x61));
    EXPECT_EQ(store.GetFavoriteHotkey(9), 0u);

    CSoundPadStore reloaded;
    ASSERT_TRUE(reloaded.OpenStore(file));
    // The new hotkey was saved with no explicit Save.
    EXPECT_EQ(vy::HotkeyText(reloaded.GetFavoriteHotkey(8)), "Ctrl+Alt+F9");
}

TEST(SoundPadStore, NamesAreCutAtCharacterBoundariesAndLongPathsRefused)
{
    const std::string emoji = "🎤"; // two UTF-16 units
    // The name field holds 31 UTF-16 units. Longer names are cut to 31 and SetName returns false;
    // a surrogate pair that would straddle the limit is dropped whole; 31 CJK characters fit,
    // since each is one unit.
    const struct {
        std::string name;
        std::string stored;
        bool fits;
    } names[] = {
        { std::string(31, 'x'), std::string(31, 'x'), true },
        { std::string(40, 'x'), std::string(31, 'x'), false },
        { std::string(30, 'x') + emoji, std::string(30, 'x'), false }, // the pair would need units 31 and 32
        { std::string(29, 'x') + emoji, std::string(29, 'x') + emoji, true },
        { "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一",
            "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一", true },
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        SoundItem item;
        // SetName stores the cut name even when it returns false.
        EXPECT_EQ(item.SetName(c.name), c.fits);
        EXPECT_EQ(item.Name(), c.stored);
    }

    // One slash plus 258 letters is 259 units, the longest path accepted; one more letter is
    // refused.
    const std::string longest = "/" + std::string(258, 'p');
    // The limit counts UTF-16 units, not bytes: the /音/ path takes 260 UTF-8 bytes, more than
    // longest's 259, yet passes. Invalid UTF-8, a line break or an embedded NUL is refused.
    const struct {
        std::string path;
        bool accepted;
    } paths[] = {
        { longest, true },
        { longest + "p", false },
        { "/音/" + std::string(255, 'p'), true }, // 259 units, more bytes
        { "/bad\xff.mp3", false }, // not UTF-8
        { "/two\nlines.mp3", false },
        { std::string("/nul\0.mp3", 9), false },
    };
    for (const auto& c : paths) {
        SCOPED_TRACE(c.path.size());
        SoundItem item;
        // A known earlier path shows that a refused SetPath leaves the item unchanged.
        ASSERT_TRUE(item.SetPath("/before.mp3"));
        EXPECT_EQ(item.SetPath(c.path), c.accepted);
        EXPECT_EQ(item.Path(), c.accepted ? c.path : "/before.mp3");
    }
}

TEST(SoundPadStore, PathsWithOuterBlanksOrQuotesComeBackUnchanged)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    // An absolute path can only end with a blank; quotes can only close it.
    const std::string paths[]
        = { dir.File("trail.mp3 "), dir.File("tab.mp3\t"), dir.File("'quoted'"), dir.File("plain.mp3") };
    CSoundPadStore store;
    ASSERT_TRUE(store.OpenStore(file));
    // Each file is created before it is added, so its local entry is found present on reload.
    for (size_t i = 0; i < std::size(paths); ++i) {
        Touch(paths[i]);
        ASSERT_TRUE(store.AddLocal(Item(vy::kSoundKindFile, "n" + std::to_string(i), paths[i])));
    }
    // A built-in resource name may be anything, even quoted.
    const std::string quoted = "\"DJ_X\"";
    // SetLastPlayed saves at once, so the reload sees the quoted value.
    ASSERT_TRUE(store.SetLastPlayed(Item(vy::kSoundKindFile, "q", quoted)));

    CSoundPadStore reloaded;
    ASSERT_TRUE(reloaded.OpenStore(file));
    ASSERT_EQ(reloaded.GetLocalItems().size(), std::size(paths));
    // Trailing blanks, tabs and quotes survive the write and reread.
    for (size_t i = 0; i < std::size(paths); ++i)
        EXPECT_EQ(reloaded.GetLocalItems()[i].Path(), paths[i]);
    EXPECT_EQ(reloaded.GetLastPlayed().Path(), quoted);
}

TEST(SoundPadStore, VolumeLastPlayedAndTotalTimePersist)
{
    CTempDir dir;
    const std::string file = dir.File("mood.db");
    CSoundPadStore store;
    ASSERT_TRUE(store.OpenStore(file));
    // A first start has no total time yet.
    EXPECT_EQ(store.GetLastTotal(), 0);

    // SetVolume clamps to 0..100 and writes Config Volume at once: 150 is stored as 100 and -3 as
    // 0.
    const struct {
        int set;
        int stored;
    } volumes[] = { { 0, 0 }, { 100, 100 }, { 37, 37 }, { 150, 100 }, { -3, 0 } };
    for (const auto& v : volumes) {
        ASSERT_TRUE(store.SetVolume(v.set));
        EXPECT_EQ(CPrivateProfile::GetInt(file, "Config", "Volume", -1), v.stored);
    }
    ASSERT_TRUE(CPrivateProfile::WriteString(file, "Config", "Volume", "900")); // edited by hand
    // Load clamps the stored value too, so 900 reads back as 100.
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetVolume(), 100);

    SoundItem played = Item(vy::kSoundKindFile, "欢呼", "/home/主播/欢呼.mp3", 12, 0x00020041);
    ASSERT_TRUE(store.SetLastPlayed(played));
    ASSERT_TRUE(store.SetLastTotal(125));

    // The record is the head and the first two path units.
    unsigned char record[vy::kLastPlayedRecordSize];
    // Reads the stored record into a buffer of exactly kLastPlayedRecordSize bytes.
    ASSERT_TRUE(CPrivateProfile::GetStruct(file, "LastPlayMood", "0", record, sizeof record));
    // The head bytes equal the item's own memory from its start, so the head is stored as the
    // struct lays it out.
    EXPECT_EQ(std::memcmp(record, &played, vy::kSoundItemHeadSize), 0);
    // Bytes 76 and 78 hold the low bytes of the first two path units, '/' and 'h', and bytes 77
    // and 79 hold their zero high bytes.
    EXPECT_EQ(record[76], '/');
    EXPECT_EQ(record[78], 'h');
    EXPECT_EQ(record[77] | record[79], 0);
    // A buffer only the size of the head is refused, since the stored record is larger.
    EXPECT_FALSE(CPrivateProfile::GetStruct(file, "LastPlayMood", "0", record, vy::kSoundItemHeadSize));

    CSoundPadStore reloaded;
    ASSERT_TRUE(reloaded.OpenStore(file));
    EXPECT_EQ(reloaded.GetLastPlayed().Name(), "欢呼");
    EXPECT_EQ(reloaded.GetLastPlayed().Path(), "/home/主播/欢呼.mp3");
    EXPECT_EQ(reloaded.GetLastPlayed().cloudId, 12);
    EXPECT_EQ(reloaded.GetLastPlayed().hotkey, 0x00020041u);
    EXPECT_EQ(reloaded.GetLastTotal(), 125);
}

TEST(SoundPadStore, LoadFileNeverCreatesOne)
{
    CTempDir dir;
    CSoundPadStore store;
    // LoadFile on a missing file fails and, unlike OpenStore, leaves no file behind and keeps the
    // empty defaults.
    EXPECT_FALSE(store.LoadFile(dir.File("mood.db")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("mood.db")));
    EXPECT_TRUE(store.GetFavorites().empty());
    EXPECT_EQ(store.GetVolume(), 50);
}

TEST(SoundPadStore, CloudPagesKeepTitlesAndItemsTogether)
{
    CSoundPadStore store;
    // An empty title is refused with -1; other titles get the next index, starting at 0.
    EXPECT_EQ(store.AddCloudPage(""), -1);
    EXPECT_EQ(store.AddCloudPage("搞笑"), 0);
    EXPECT_EQ(store.AddCloudPage("游戏"), 1);
    EXPECT_EQ(store.GetCloudPageCount(), 2u);
    EXPECT_EQ(store.GetCloudPageTitle(1), "游戏");
    // An index past the last page gives an empty title.
    EXPECT_EQ(store.GetCloudPageTitle(2), "");

    // Cloud names come from the service and may be longer than the field.
    std::string longName;
    for (int i = 0; i < 40; ++i)
        longName += "云";
    // Item does not fail here, though the name has 40 characters; NameUtf16 shows it was cut to
    // the 31-unit field.
    SoundItem cloud = Item(vy::kSoundKindCloud, longName, "http://127.0.0.1/s/1.mp3", 1);
    EXPECT_EQ(cloud.NameUtf16().size(), 31u);
    EXPECT_TRUE(store.SetCloudPageItems(1, { cloud }));
    EXPECT_TRUE(store.AddCloudPageItem(1, Item(vy::kSoundKindCloud, "b", "http://127.0.0.1/s/2.mp3", 2)));
    // Page 2 does not exist, so both calls on it are refused.
    EXPECT_FALSE(store.AddCloudPageItem(2, cloud));
    EXPECT_FALSE(store.SetCloudPageItems(2, { cloud }));

    // Page 1 holds items 0 and 1 and page 0 holds none, so item 2 and page 0's item 0 are refused.
    EXPECT_TRUE(store.SetCloudItemStatus(1, 1, vy::kDownloadRunning));
    EXPECT_FALSE(store.SetCloudItemStatus(1, 2, vy::kDownloadRunning));
    EXPECT_FALSE(store.SetCloudItemStatus(0, 0, vy::kDownloadRunning));
    ASSERT_TRUE(store.GetCloudItem(1, 1).has_value());
    EXPECT_EQ(store.GetCloudItem(1, 1)->downloadStatus, vy::kDownloadRunning);
    // Items start idle until a status is set.
    EXPECT_EQ(store.GetCloudItem(1, 0)->downloadStatus, vy::kDownloadIdle);
    EXPECT_FALSE(store.GetCloudItem(0, 0).has_value());
    EXPECT_EQ(store.GetCloudPageItems(1).size(), 2u);
    EXPECT_TRUE(store.GetCloudPageItems(5).empty());

    // ClearCloudPages removes titles and items together.
    store.ClearCloudPages();
    EXPECT_EQ(store.GetCloudPageCount(), 0u);
    EXPECT_EQ(store.GetCloudPageTitle(0), "");
}

TEST(SoundPadStore, CloudPagesFilledOnAWorkerThreadReadConsistentlyOnAnother)
{
    CSoundPadStore store;
    std::atomic<bool> done { false };
    // The list downloader's pattern: clear, then per category a page and
    // its items, item i of page p carrying cloud id 100 * p + i.
    std::thread writer([&] {
        // Each round clears the pages, then builds four pages of five items.
        for (int round = 0; round < 200; ++round) {
            store.ClearCloudPages();
            for (int p = 0; p < 4; ++p) {
                int page = store.AddCloudPage("分类" + std::to_string(p));
                // The returned index is checked against p because the items are added under it.
                ASSERT_EQ(page, p);
                for (int i = 0; i < 5; ++i) {
                    SoundItem item;
                    ASSERT_TRUE(
                        vy::MakeSoundItem(vy::kSoundKindCloud, "s", "http://127.0.0.1/s.mp3", 100 * p + i, item));
                    ASSERT_TRUE(store.AddCloudPageItem(static_cast<size_t>(page), item));
                }
            }
        }
        done = true;
    });
    int checks = 0;
    // The reader runs at least once even if the writer has already finished. It holds the cloud
    // lock across the count, titles and items, so titles always match the count; items may still
    // be filling, so they are checked only by position.
    while (!done || checks == 0) {
        std::lock_guard<zan_util::CLock> guard(store.GetCloudLock());
        size_t pages = store.GetCloudPageCount();
        for (size_t p = 0; p < pages; ++p) {
            EXPECT_EQ(store.GetCloudPageTitle(p), "分类" + std::to_string(p));
            std::vector<SoundItem> items = store.GetCloudPageItems(p);
            for (size_t i = 0; i < items.size(); ++i)
                EXPECT_EQ(items[i].cloudId, static_cast<int32_t>(100 * p + i));
            // A status write from this thread, under the same lock, exercises writes from both
            // threads.
            if (!items.empty())
                store.SetCloudItemStatus(p, 0, vy::kDownloadDone);
        }
        ++checks;
    }
    writer.join();
    // After the join, the last round is complete: four pages, each with five items.
    EXPECT_EQ(store.GetCloudPageCount(), 4u);
    EXPECT_EQ(store.GetCloudPageItems(3).size(), 5u);
}

namespace {

// Every replacement of a file named `name` in `folder` while `action` runs:
// each one is a moment a kill could leave behind.
int ReplacementsDuring(const std::string& folder, const std::string& name, const std::function<void()>& action)
{
    // Nonblocking, so the reads after the action stop once the queued events are drained instead
    // of waiting for more.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    // IN_MOVED_TO fires when a file is renamed into the folder, the step that makes a replaced
    // file appear.
    EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO), 0);
    action();
    int replacements = 0;
    alignas(inotify_event) char buffer[8192];
    // Events vary in length, a fixed header followed by event->len name bytes, so the cursor
    // advances past both.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // len is 0 when no name follows; only renames onto the watched name are counted.
            if (event->len > 0 && name == event->name)
                ++replacements;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(fd);
    return replacements;
}

} // namespace

// A first start stopped at any moment leaves no file or the whole one: the
// favorites and their Num 1-8 hotkeys are written in one replacement.
TEST(SoundPadStore, FirstStartWritesTheWholeFileInOneReplacement)
{
    CTempDir dir;
    CSoundPadStore store;
    // Exactly one rename lands on mood.db during the whole first start.
    EXPECT_EQ(ReplacementsDuring(dir.Path(), "mood.db", [&] { EXPECT_TRUE(store.OpenStore(dir.File("mood.db"))); }), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("mood.db")), ReadFileBytes(Fixture("mood_first_start.db")));
}

// A damaged file is kept beside the new one, byte for byte: what can be
// read of a file cut short stays, anything else starts from the defaults.
TEST(SoundPadStore, ADamagedFileIsKeptAsBakAndReplaced)
{
    const std::string whole = ReadFileBytes(Fixture("mood_first_start.db"));
    // Cut inside the fourth favorite's path: the first three stay.
    std::string pathsHeader;
    // Builds the section header in UTF-16LE by following each ASCII byte with a zero.
    for (char c : std::string("[HotkeyMoodPath]"))
        pathsHeader += std::string { c, '\0' };
    // Finds key 3 after the path section header, which is the fourth favorite since keys start at
    // 0.
    const size_t fourth = whole.find(std::string("3\0=\0", 4), whole.find(pathsHeader));
    ASSERT_NE(fourth, std::string::npos);
    // An empty file or one holding only the mark counts as empty, bytes that cannot be read as
    // unreadable, and a file cut inside an entry as truncated. The cut is 6 bytes past the match:
    // the 4 bytes of "3=" plus one path unit.
    struct Case {
        const char* what;
        std::string bytes;
        vy::ProfileFileState state;
        size_t favoritesKept; // 9: the built-in defaults
    } cases[] = {
        { "0 bytes", "", vy::ProfileFileState::kEmpty, 9 },
        { "the mark only (a first start stopped half-way)", "\xFF\xFE", vy::ProfileFileState::kEmpty, 9 },
        { "random", std::string(3000, '\x9C') + "\x01\xFF", vy::ProfileFileState::kUnreadable, 9 },
        { "cut short", whole.substr(0, fourth + 6), vy::ProfileFileState::kTruncated, 3 },
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so one case's .bak cannot satisfy another.
        CTempDir dir;
        const std::string file = dir.File("mood.db");
        WriteFileBytes(file, c.bytes);
        CSoundPadStore store;
        ASSERT_TRUE(store.OpenStore(file)) << c.what;
        EXPECT_EQ(store.GetRecovery().state, c.state) << c.what;
        EXPECT_EQ(store.GetRecovery().backupPath, file + ".bak") << c.what;
        // The backup must equal the damaged bytes exactly, even when they are empty.
        EXPECT_TRUE(ReadFileBytes(file + ".bak") == c.bytes) << c.what;
        ASSERT_EQ(store.GetFavorites().size(), c.favoritesKept) << c.what;
        // Favorite 0 has Num 1 in every case, whether it came from the defaults or survived the
        // cut.
        EXPECT_EQ(store.GetFavoriteHotkey(0), 0x61u) << c.what; // Num 1
        // The new file holds what the store shows, and is not damaged again.
        CSoundPadStore again;
        ASSERT_TRUE(again.OpenStore(file)) << c.what;
        // SetAside being false on the second open shows that the file written during recovery
        // reads without damage.
        EXPECT_FALSE(again.GetRecovery().SetAside()) << c.what;
        EXPECT_EQ(Names(again.GetFavorites()), Names(store.GetFavorites())) << c.what;
    }
}
