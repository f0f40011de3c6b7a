// Every product data file that ships is loaded here, so a broken or bent
// definition fails the build's tests, not the user's program.
#include "model/ArchiveResourceProvider.h"
#include "model/Definitions.h"
#include "model/DeviceModel.h"
#include "model/FolderResourceProvider.h"
#include "model/ParamEncoding.h"
#include "model/RuleSet.h"
#include "model/XmlRead.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Test discovery lists the cases without the test environment, so the
// compiled-in source folder stands in for it.
std::string DataDir()
{
    // The folder holds archive/, with the XML documents (those of DATA/ among them), and res/,
    // with the effect files. Every path below is built from it.
    return vy::test::SourceDir() + "/data";
}

// The parent folder of this archive is also where BuiltArchiveHoldsTheDocuments looks for the
// built effect files.
std::string BuiltArchive()
{
    return vy::test::BuiltProgram("data/res/layout");
}

// Returns the regular files whose extension equals the given one, dot included (".xml"), as paths
// relative to folder.
std::vector<std::string> FilesUnder(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> files;
    std::error_code error;
    // Any error stops the walk quietly, so a missing folder gives an empty list here rather than a
    // failure.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == extension)
            files.push_back(fs::relative(it->path(), folder).string());
    // Directory order is unspecified. Sorting keeps test names in a stable order and lets
    // EveryEffectFileIsNamedByTheEffectDocument compare lists directly.
    std::sort(files.begin(), files.end());
    return files;
}

// Counts only element children, so comments or text inside a section are not counted as entries. A
// null section gives 0.
size_t ElementCount(const pugi::xml_node& section)
{
    size_t count = 0;
    for (pugi::xml_node child : section.children())
        count += child.type() == pugi::node_element;
    return count;
}

// The source documents, as --data reads them.
class ShippedDefinitions : public ::testing::Test {
protected:
    // A failed load stops each test before its body. m_report gathers the notes of both loads for
    // LoadWithNothingBentOrSkipped to check.
    void SetUp() override
    {
        ASSERT_TRUE(m_defs.LoadAll(m_resources, "effect", m_current, &m_report));
        ASSERT_TRUE(m_rules.Load(m_resources, &m_report));
        m_rules.ApplyModelOverride(vy::kModelPX40);
    }

    // Loads each document at most once per fixture and keeps it in m_docs under its name; an empty
    // document means not loaded yet. A failed load is therefore retried on the next call, and each
    // failure is recorded.
    pugi::xml_node Section(const char* document, const char* name)
    {
        auto& doc = m_docs[document];
        if (!doc.first_child()) {
            EXPECT_TRUE(vy::xml::LoadDocument(m_resources, document, doc));
        }
        pugi::xml_node parent = vy::xml::Root(doc);
        // The rule document keeps its sections under a Rule element; the others keep them directly
        // under the root.
        if (std::string(document) == "rule")
            parent = vy::xml::FindChild(parent, "Rule");
        // A missing section comes back as a null node, which ElementCount reads as 0.
        return vy::xml::FindSection(parent, name);
    }

    vy::CFolderResourceProvider m_resources { DataDir() + "/archive/DATA", "DATA" };
    vy::CDefinitions m_defs;
    vy::EffectRecord m_current;
    vy::RuleSet m_rules;
    vy::LoadReport m_report;
    std::map<std::string, pugi::xml_document> m_docs;
};

} // namespace

// Each XML file of the archive folder is well-formed and has its VyAudio.
class ShippedDocument : public ::testing::TestWithParam<std::string> { };

TEST_P(ShippedDocument, ParsesWithItsRoot)
{
    // Parses the raw bytes with pugixml itself, so every XML file under archive is checked, not
    // only those the loaders open.
    const std::string text = vy::test::ReadFileBytes(DataDir() + "/archive/" + GetParam());
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    ASSERT_TRUE(result) << GetParam() << ": " << result.description() << " at " << result.offset;
    // A starts-with test: only documents under DATA/ must have the root that xml::Root finds.
    if (GetParam().rfind("DATA/", 0) == 0) {
        EXPECT_TRUE(vy::xml::Root(doc)) << GetParam();
    }
}

// Test names may hold only letters, digits and underscores, so "DATA/a.xml" becomes "DATA_a_xml".
// The cast keeps negative char values away from isalnum.
INSTANTIATE_TEST_SUITE_P(
    Data, ShippedDocument, ::testing::ValuesIn(FilesUnder(DataDir() + "/archive", ".xml")), [](const auto& param) {
        std::string name = param.param;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Each loaded list must be as long as its source section, so no entry was dropped in silence, and
// the report must hold no notes.
TEST_F(ShippedDefinitions, LoadWithNothingBentOrSkipped)
{
    EXPECT_TRUE(m_report.Clean()) << ::testing::PrintToString(m_report.notes);
    EXPECT_EQ(m_defs.ParamDefs().size(), ElementCount(Section("parameter", "DefaultParamInfo")));
    EXPECT_EQ(m_defs.GroupDefs().size(), ElementCount(Section("parameter", "DefaultGroupInfo")));
    EXPECT_EQ(m_defs.Effects().size(), ElementCount(Section("parameter", "DefaultEffectInfo")));
    EXPECT_EQ(m_defs.EffectFiles().size(), ElementCount(Section("effect", "ZanEffectFiles")));
    EXPECT_EQ(m_rules.EffectRules().size(), ElementCount(Section("rule", "EffectRule")));
    EXPECT_LE(m_defs.ParamDefs().size(), 64u);
    // Parameter numbers must equal their positions, because later lookups index ParamDefs() by
    // number (defs[p.mergeNo], the EQ bands).
    for (size_t i = 0; i < m_defs.ParamDefs().size(); ++i)
        EXPECT_EQ(m_defs.ParamDefs()[i].paramNo, static_cast<int32_t>(i));
}

// Checks each parameter's range and, for merged ones, how the parameter packs into its carrier's
// word.
TEST_F(ShippedDefinitions, ParametersAreSane)
{
    const auto& defs = m_defs.ParamDefs();
    bool anyMerged = false, anyUnrecorded = false;
    std::set<std::string> names;
    for (const vy::ParamDef& p : defs) {
        EXPECT_TRUE(names.insert(p.name).second) << "duplicate name " << p.name;
        EXPECT_LE(p.minVal, p.defVal) << p.name;
        EXPECT_LE(p.defVal, p.maxVal) << p.name;
        EXPECT_GE(p.minVal, 0) << p.name;
        // 8191 is 2^13 - 1.
        EXPECT_LE(p.maxVal, 8191) << p.name << ": values carry 13 bits";
        // valByte may only be 0 to 7.
        EXPECT_EQ(p.valByte & ~7, 0) << p.name;
        anyUnrecorded |= p.bRecord == 0;
        if (p.bitMerge) {
            anyMerged = true;
            // The carrier must be a real parameter before defs[p.mergeNo] is read.
            ASSERT_TRUE(m_defs.IsValidParam(p.mergeNo)) << p.name;
            const vy::ParamDef& carrier = defs[p.mergeNo];
            EXPECT_EQ(carrier.bitMerge, 0) << p.name;
            EXPECT_EQ(carrier.sendDevice, 0) << "the carrier of " << p.name << " is sent by its parts";
            // Fields of one word never overlap at their widest value.
            EXPECT_GE(p.mergeStartBit, p.mergeEndBit) << p.name;
            // A field spans bits mergeEndBit to mergeStartBit inclusive, so its width is start -
            // end + 1. With start 7 and end 4 the width is 4, and maxVal must be below 16.
            EXPECT_LT(uint32_t(p.maxVal), 1u << (p.mergeStartBit - p.mergeEndBit + 1)) << p.name;
        }
    }
    // The shipped set must hold at least one merged and at least one unrecorded parameter.
    EXPECT_TRUE(anyMerged);
    EXPECT_TRUE(anyUnrecorded);
    // Parts of one word use disjoint bits.
    std::map<int32_t, uint32_t> used;
    for (const vy::ParamDef& p : defs)
        if (p.bitMerge) {
            // The mask is width ones shifted up to mergeEndBit: start 7 and end 4 give (2 << 3) -
            // 1 = 15, shifted by 4 to 0xF0. Shifting 2u by start - end turns a 32-bit field (31 to
            // 0) into 0xFFFFFFFF through unsigned wraparound, with no shift by 32.
            uint32_t bits = ((2u << (p.mergeStartBit - p.mergeEndBit)) - 1) << p.mergeEndBit;
            // used starts each carrier at 0, and any bit already claimed by an earlier part of the
            // same word fails the check.
            EXPECT_EQ(used[p.mergeNo] & bits, 0u) << p.name;
            used[p.mergeNo] |= bits;
        }
}

// Each group's count must match its list, and GroupParamNumbers must return that same list.
TEST_F(ShippedDefinitions, GroupsNameRealParameters)
{
    ASSERT_FALSE(m_defs.GroupDefs().empty());
    for (size_t g = 0; g < m_defs.GroupDefs().size(); ++g) {
        const vy::GroupDef& group = m_defs.GroupDefs()[g];
        EXPECT_EQ(group.nParam, static_cast<int32_t>(group.paramNos.size())) << group.name;
        EXPECT_EQ(m_defs.GroupParamNumbers(g), group.paramNos) << group.name;
    }
    EXPECT_EQ(m_defs.EqBandCount(), 10);
    EXPECT_EQ(m_defs.EqFirstParam(), 14); // the bands an effect file flattens
    // Checks parameters 14 to 23, each with a 0..24 range centred on 12.
    for (int32_t band = 0; band < m_defs.EqBandCount(); ++band) {
        const vy::ParamDef& p = m_defs.ParamDefs()[m_defs.EqFirstParam() + band];
        EXPECT_EQ(p.minVal, 0);
        EXPECT_EQ(p.maxVal, 24);
        EXPECT_EQ(p.defVal, 12);
    }
    // 255 leaves room for both the built-in indexes and the custom numbers carried above the
    // lowest four bits (see EffectsAreCompleteAndInRange).
    EXPECT_EQ(m_defs.ParamDefs()[m_defs.EffectNumberParam()].maxVal, 255);
}

TEST_F(ShippedDefinitions, EffectsAreCompleteAndInRange)
{
    EXPECT_EQ(m_defs.DefaultEffectCount(), 8);
    EXPECT_EQ(m_defs.DeviceCustomEffectCount(), 4);
    std::set<std::string> names;
    const auto& defs = m_defs.ParamDefs();
    // One name set serves device effects and effect files alike, so an effect file may not share a
    // name with a device effect.
    auto check = [&](const vy::EffectRecord& e) {
        EXPECT_TRUE(names.insert(e.Name()).second) << "duplicate effect name " << e.Name();
        for (size_t i = 0; i < defs.size(); ++i) {
            EXPECT_GE(e.values[i], defs[i].minVal) << e.Name() << " " << defs[i].name;
            EXPECT_LE(e.values[i], defs[i].maxVal) << e.Name() << " " << defs[i].name;
        }
        // A carrier holds nothing of its own; the word comes from the parts.
        std::span<const int32_t> values(e.values);
        // Merges() maps each carrier number to its parts. The record stores 0 at the carrier, and
        // composing the full word set must give the same word there as ComposeMerged does alone.
        for (const auto& [mergeNo, part] : m_defs.Merges()) {
            EXPECT_EQ(e.values[mergeNo], 0) << e.Name();
            vy::ParamWords words;
            vy::ComposeFullSet(defs, values, true, words);
            EXPECT_EQ(words[mergeNo], vy::ComposeMerged(defs, m_defs.Merges(), values, mergeNo)) << e.Name();
        }
    };
    // Effects() holds the built-ins first and the device custom effects after them, the order this
    // loop relies on.
    const int32_t number = m_defs.EffectNumberParam();
    for (int32_t g = 0; g < m_defs.DeviceEffectCount(); ++g) {
        const vy::EffectRecord& e = m_defs.Effects()[g];
        check(e);
        // Built-ins store their own index. Custom effects store their number, counted from 1,
        // above the lowest four bits: g 9 with 8 built-ins needs values[number] >> 4 == 2, that is
        // 32 to 47.
        if (g < m_defs.DefaultEffectCount())
            EXPECT_EQ(e.values[number], g) << e.Name() << ": a built-in effect is selected by its index";
        else
            EXPECT_EQ(e.values[number] >> 4, g - m_defs.DefaultEffectCount() + 1) << e.Name();
    }
    // Effect files must leave every EQ band at 12, the middle of its 0..24 range.
    for (const vy::EffectRecord& e : m_defs.EffectFiles()) {
        check(e);
        for (int32_t band = 0; band < m_defs.EqBandCount(); ++band)
            EXPECT_EQ(e.values[m_defs.EqFirstParam() + band], 12) << e.Name() << ": the file brings its own filters";
    }
}

// These are the values as they stand after the PX40 override in SetUp: no ADPCM, 44100 Hz, one
// channel, 16 bits per sample.
TEST_F(ShippedDefinitions, RulesFitTheCard)
{
    EXPECT_EQ(m_rules.Adpcm(), 0);
    EXPECT_EQ(m_rules.SoundSampleRate(), 44100);
    EXPECT_EQ(m_rules.ChannelNum(), 1);
    EXPECT_EQ(m_rules.BitPerSample(), 16);
    EXPECT_EQ(m_rules.MaxInterceptDurations().size(), 6u); // slot numbers 1 to 5 index it directly
    EXPECT_NE(m_rules.SupportCustomSync(), 0);
    EXPECT_NE(m_rules.SupportSyncDeviceParams(), 0);
    for (const auto& [key, rule] : m_rules.EffectRules())
        EXPECT_LT(key, m_defs.DefaultEffectCount()) << "rules are keyed by built-in effect numbers";
    // The rule keyed 5 must exist and must turn to the pitch tab page.
    ASSERT_TRUE(m_rules.Find(5).has_value());
    EXPECT_TRUE(m_rules.Find(5)->IsSwitchToPitchTabPage);
}

// Each effect file named by the effect document is shipped, in the card's
// two-list layout.
class ShippedEffectFile : public ::testing::TestWithParam<std::string> { };

TEST_P(ShippedEffectFile, HasTheTwoListLayout)
{
    // Paths come from the effect document and are relative to the res folder.
    const std::string bytes = vy::test::ReadFileBytes(DataDir() + "/res/" + GetParam());
    // The 8 header bytes must exist before the two memcpy reads.
    ASSERT_GE(bytes.size(), 8u) << GetParam();
    ASSERT_LE(bytes.size(), 65536u) << GetParam();
    uint32_t a = 0, b = 0;
    // Both header words are read in the host's byte order.
    std::memcpy(&a, bytes.data(), 4);
    std::memcpy(&b, bytes.data() + 4, 4);
    EXPECT_EQ(a % 8, 0u);
    EXPECT_EQ(b % 8, 0u);
    EXPECT_GT(a, 0u);
    EXPECT_GT(b, 0u);
    // With a and b multiples of 8, 8 * (a / 8) equals a, so the file is the 8-byte header plus a
    // bytes plus b bytes. For example, a = 16 and b = 24 need 48 bytes in all.
    EXPECT_EQ(bytes.size(), 8 + 8 * (a / 8) + 8 * (b / 8)) << GetParam();
}

// Loads only the effect document from the source folder and ignores whether the load succeeded. A
// failed load gives a shorter list, which EveryEffectFileIsNamedByTheEffectDocument catches with
// its count of 3.
std::vector<std::string> EffectFilePaths()
{
    vy::CFolderResourceProvider resources(DataDir() + "/archive/DATA", "DATA");
    vy::CDefinitions defs;
    defs.LoadEffectFiles(resources, "effect");
    std::vector<std::string> paths;
    for (const vy::EffectRecord& e : defs.EffectFiles())
        paths.push_back(e.Path());
    return paths;
}

// Each test is named by its file's stem, so two effect files with the same stem in different
// folders would get the same name.
INSTANTIATE_TEST_SUITE_P(Data, ShippedEffectFile, ::testing::ValuesIn(EffectFilePaths()),
    [](const auto& param) { return fs::path(param.param).stem().string(); });

TEST(ShippedData, EveryEffectFileIsNamedByTheEffectDocument)
{
    // Exactly three files must be named, and the shipped .eff files must be the same set, no more
    // and no fewer.
    std::vector<std::string> named = EffectFilePaths();
    ASSERT_EQ(named.size(), 3u);
    std::vector<std::string> shipped = FilesUnder(DataDir() + "/res", ".eff");
    // FilesUnder already sorts its result; the named list is sorted here so the two compare in the
    // same order.
    std::sort(named.begin(), named.end());
    EXPECT_EQ(shipped, named);
}

TEST(ShippedData, BuiltArchiveHoldsTheDocuments)
{
    vy::CArchiveResourceProvider archive;
    // This reads the archive the build produced, not the source folder that the fixture reads.
    ASSERT_TRUE(archive.Open(BuiltArchive())) << BuiltArchive();
    for (const std::string& file : FilesUnder(DataDir() + "/archive", ".xml")) {
        fs::path path(file);
        std::string content;
        // The archive is searched by folder and stem, so a file DATA/rule.xml would be looked for
        // as folder "DATA", name "rule". Its bytes must equal the source file's bytes.
        ASSERT_TRUE(archive.Find(path.parent_path().string(), path.stem().string(), content)) << file;
        EXPECT_EQ(content, vy::test::ReadFileBytes(DataDir() + "/archive/" + file)) << file;
    }
    // And the program reads the same definitions from it.
    vy::CDefinitions defs;
    vy::EffectRecord current;
    vy::LoadReport report;
    // Loading through the archive must give a clean result too, with 12 device effects.
    EXPECT_TRUE(defs.LoadAll(archive, "effect", current, &report));
    EXPECT_TRUE(report.Clean());
    EXPECT_EQ(defs.DeviceEffectCount(), 12);
    // The built resource folder has the effect files beside the archive.
    for (const std::string& path : EffectFilePaths())
        EXPECT_TRUE(fs::is_regular_file(fs::path(BuiltArchive()).parent_path() / path)) << path;
}
