/*
 * Tests CTranslator, the table that maps a source text, optionally within a named context, to its
 * translation. It also checks that the shipped English table covers every Chinese text the program
 * can show. Small inline tables check placeholder lists, lookup order, the refusal of entries
 * whose placeholders differ, and the logging of missing texts. For coverage, ShippedDataTexts
 * scans the XML data folders and ProgramTexts scans the C++ sources with regular expressions. Both
 * return sets of Chinese strings that the English table must hold.
 */
#include "tests/support/LogCapture.h"
#include "ui/toolkit/Translator.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace vy::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the UTF-8 bytes exactly as they are in the file.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Paths are relative to VY_SOURCE_DIR, so the tests read the source tree.
std::string Source(const std::string& relative)
{
    return std::string(VY_SOURCE_DIR) + "/" + relative;
}

TEST(Translator, PlaceholdersAreListedInOrder)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // "%%" is an escaped percent and a lone trailing '%' is not a placeholder. Flags, width,
    // length and precision stay part of a placeholder ("%-5ld"), and the positional forms %1 and
    // %2 count as well.
    const Case cases[] = {
        { "无", {} },
        { "100%% 完成", {} },
        { "剩余约 %s 秒", { "%s" } },
        { "%d of %s", { "%d", "%s" } },
        { "%1 已损坏，原文件存为 %2。", { "%1", "%2" } },
        { "%-5ld|%.2f", { "%-5ld", "%.2f" } },
        { "ends with %", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTranslator::Placeholders(c.text), c.expected) << c.text;
}

TEST(Translator, LooksUpContextThenTextsThenFallsBackToTheSource)
{
    CTranslator table;
    ASSERT_TRUE(table.LoadFromText(R"(<language name="en">
        <context name="main_menu"><item src="Show">Show window</item></context>
        <texts>
          <item src="混响">Reverb</item>
          <item src="剩余约 %s 秒">about %s s left</item>
          <item src="此位置已保存音效“%s”">%s %s</item>
          <item src="设备未连接">%d</item>
        </texts></language>)"));
    EXPECT_EQ(table.Translate("main_menu", "Show"), "Show window");
    // The entry for "Show" lives only in the main_menu context, so the empty context falls back to
    // the source.
    EXPECT_EQ(table.Translate("", "Show"), "Show");
    // A context with no entry for the text falls back to the shared <texts> section.
    EXPECT_EQ(table.Translate("mainWindow", "混响"), "Reverb");
    EXPECT_EQ(table.Translate("", "剩余约 %s 秒"), "about %s s left");
    // Entries whose placeholders differ would fill the wrong arguments: refused.
    EXPECT_EQ(table.Refused().size(), 2u);
    // A refused entry acts as missing, and the source text comes back unchanged.
    EXPECT_EQ(table.Translate("", "设备未连接"), "设备未连接");
    EXPECT_EQ(table.Translate("", "此位置已保存音效“%s”"), "此位置已保存音效“%s”");

    CLogCapture log;
    EXPECT_EQ(table.Translate("", "没有的文字"), "没有的文字");
    EXPECT_EQ(table.Translate("x", "没有的文字"), "没有的文字");
    // The second lookup, under another context, adds no log line: a missing text is logged once
    // per text, not once per context.
    EXPECT_EQ(log.Count("没有的文字"), 1u) << "a missing text is logged once";
    EXPECT_EQ(table.Translate("", "my effect 1"), "my effect 1");
    // A source with no Chinese in it is never reported as missing.
    EXPECT_EQ(log.Count("my effect 1"), 0u) << "only Chinese source texts can be missing";
}

// Walks the whole tree recursively. It gathers every attribute value and text node that contains
// Chinese, but skips "face" attributes.
void CollectTexts(const pugi::xml_node& node, std::set<std::string>& texts)
{
    for (pugi::xml_attribute attr : node.attributes()) {
        const std::string value = attr.value();
        if (std::string(attr.name()) != "face" && CTranslator::HasChinese(value))
            texts.insert(value);
    }
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata && CTranslator::HasChinese(child.value()))
            texts.insert(child.value());
        CollectTexts(child, texts);
    }
}

// Every Chinese text the program shows from its data: the layouts, the menus,
// the product data's names and choices, the toolkit's and the shell's own
// layouts. Font faces are names, not texts.
std::set<std::string> ShippedDataTexts()
{
    std::set<std::string> texts;
    // These are the layouts, menus, product data and UI definitions, plus the toolkit's and the
    // shell's own resource folders.
    const char* folders[] = { "data/archive/LAYOUT", "data/archive/SMENU", "data/archive/DATA", "data/archive/UIDEF",
        "ui/toolkit/res", "app/shell/res" };
    for (const char* folder : folders) {
        for (const auto& entry : fs::directory_iterator(Source(folder))) {
            const std::string name = entry.path().filename().string();
            // Files named lang_* are the translation tables themselves, and their Chinese would
            // otherwise count as shown text.
            if (entry.path().extension() != ".xml" || name.rfind("lang_", 0) == 0)
                continue;
            pugi::xml_document doc;
            EXPECT_TRUE(doc.load_file(entry.path().c_str())) << name;
            CollectTexts(doc, texts);
        }
    }
    // Choices of the product data are lists joined by "[#]", shown one by one.
    for (const std::string& text : std::set<std::string>(texts)) {
        if (text.find("[#]") == std::string::npos)
            continue;
        size_t start = 0;
        // start moves past the three-character separator after each piece.
        for (size_t end; (end = text.find("[#]", start)) != std::string::npos; start = end + 3)
            texts.insert(text.substr(start, end - start));
        // This adds the piece after the last separator.
        texts.insert(text.substr(start));
    }
    return texts;
}

// Every Chinese literal the program passes through Tr()/TrFormat(), and the
// constants it passes by name.
std::set<std::string> ProgramTexts()
{
    std::set<std::string> texts;
    std::set<std::string> names;
    std::map<std::string, std::string> constants;
    // Captures the first argument of Tr( or TrFormat( when it is a string literal, allowing
    // escaped characters inside it.
    const std::regex literal(R"re(Tr(?:Format)?\(\s*"((?:[^"\\]|\\.)*)")re");
    // Captures a k-prefixed constant passed directly, or both branches of a ternary such as cond ?
    // kA : kB.
    const std::regex byName(R"re(Tr(?:Format)?\(\s*(?:\w+\s*\?\s*)?(k\w+)(?:\s*:\s*(k\w+))?)re");
    // Definitions are gathered from every file, so a constant used in one file and defined in
    // another is still resolved.
    const std::regex constant(R"re(constexpr const char\*\s+(k\w+)\s*=\s*"((?:[^"\\]|\\.)*)")re");
    for (const char* folder : { "app", "ui" }) {
        for (const auto& entry : fs::recursive_directory_iterator(Source(folder))) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            const std::string code = ReadFile(entry.path());
            for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it)
                texts.insert(std::regex_replace((*it)[1].str(), std::regex(R"(\\")"), "\""));
            for (std::sregex_iterator it(code.begin(), code.end(), byName), end; it != end; ++it) {
                names.insert((*it)[1].str());
                if ((*it)[2].matched)
                    names.insert((*it)[2].str());
            }
            for (std::sregex_iterator it(code.begin(), code.end(), constant), end; it != end; ++it)
                constants[(*it)[1].str()] = (*it)[2].str();
        }
    }
    // A name with no matching definition adds nothing.
    for (const std::string& name : names) {
        auto it = constants.find(name);
        if (it != constants.end())
            texts.insert(it->second);
    }
    // Only Chinese texts are kept, matching the rule that only Chinese sources can be missing.
    std::set<std::string> chinese;
    for (const std::string& text : texts)
        if (CTranslator::HasChinese(text))
            chinese.insert(text);
    return chinese;
}

TEST(EnglishTable, CoversEveryShippedText)
{
    CTranslator english;
    ASSERT_TRUE(english.LoadFromText(ReadFile(Source("app/shell/res/lang_en.xml"))));
    // A refused entry here means the shipped table would fill the wrong arguments.
    EXPECT_TRUE(english.Refused().empty()) << "placeholders differ: " << english.Refused().front();

    const std::set<std::string> data = ShippedDataTexts();
    const std::set<std::string> program = ProgramTexts();
    // The scans must find what they look for, or the checks below prove nothing.
    EXPECT_TRUE(data.count("混响")) << "layout texts";
    EXPECT_TRUE(data.count("添加到收藏夹")) << "menu texts";
    EXPECT_TRUE(data.count("演唱会现场")) << "product data names";
    EXPECT_TRUE(program.count("确定要删除该音效吗？")) << "literals";
    EXPECT_TRUE(program.count("设备未连接")) << "constants";

    for (const std::set<std::string>* texts : { &data, &program }) {
        for (const std::string& text : *texts) {
            // The table must have an entry for the text. Its translation must not be the same
            // Chinese text, which is what a lookup returns when no English was given.
            EXPECT_TRUE(english.HasText(text)) << "no English for: " << text;
            const std::string translated = english.Translate("", text);
            EXPECT_FALSE(CTranslator::HasChinese(translated) && translated == text) << text;
        }
    }
}

TEST(EnglishTable, ChineseTableKeepsItsContexts)
{
    // The Chinese table translates the toolkit's English keys; the English
    // table keeps the same keys so neither language shows the other's key.
    CTranslator chinese;
    ASSERT_TRUE(chinese.LoadFromText(ReadFile(Source("app/shell/res/lang_cn.xml"))));
    EXPECT_TRUE(chinese.Refused().empty());
    // The Chinese table translates the toolkit's English key within the main_menu context.
    EXPECT_EQ(chinese.Translate("main_menu", "Follow the desktop"), "跟随系统");
    CTranslator english;
    ASSERT_TRUE(english.LoadFromText(ReadFile(Source("app/shell/res/lang_en.xml"))));
    // The English table maps the same key to itself. The language names are kept in their own
    // language.
    EXPECT_EQ(english.Translate("main_menu", "Follow the desktop"), "Follow the desktop");
    EXPECT_EQ(english.Translate("main_menu", "Simplified Chinese"), "中文简体");
}

} // namespace
} // namespace vy::test
