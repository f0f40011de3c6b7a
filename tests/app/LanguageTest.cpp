// The program speaks the desktop's language: Chinese for zh*, English for
// anything else; device.cfg and the main menu override the desktop.
#include "app/shell/MainDlg.h"
#include "app/shell/UiLanguage.h"
#include "base/PrivateProfile.h"
#include "tests/support/app/AppHarness.h"
#include "tests/support/app/WindowPictures.h"
#include "ui/controls/TipWnd.h"
#include "ui/toolkit/TabCtrl.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace vy::test {
namespace {

// Collects the main tab control's page titles in order; it returns an empty list when there is no
// main dialog or no "tab_main" child, so a missing window shows up as a mismatch rather than a
// crash.
std::vector<std::string> TabTitles(CAppHarness& app)
{
    std::vector<std::string> titles;
    auto* tabs = app.MainDlg() ? app.MainDlg()->FindChildByName2<STabCtrl>("tab_main") : nullptr;
    for (int i = 0; tabs && i < tabs->GetItemCount(); ++i)
        titles.push_back(tabs->GetItem(i)->Title());
    return titles;
}

// Gives the named window's text, or "(no name)" when it is absent, so a failed expectation names
// the missing control instead of comparing against an empty string.
std::string TextOf(CAppHarness& app, const std::string& name)
{
    SWindow* window = app.Find(name);
    return window ? window->GetWindowText() : std::string("(no " + name + ")");
}

// Scans the top-level widgets for the first visible tip window and returns its text; it is empty
// when no tip is visible, which the menu test waits on.
std::string VisibleTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* tip = qobject_cast<CTipWnd*>(widget); tip && tip->isVisible())
            return tip->TipText();
    }
    return {};
}

// Each case hands DesktopLanguage a lookup over its map, and names absent from the map read as
// null. The expected results show the order: LC_MESSAGES=en_GB beats LANG=zh_CN, LC_ALL=zh_CN
// beats LANG=en_US, and LANGUAGE=zh_CN:en beats LC_ALL. An empty LANGUAGE, or one that is only
// ":", leaves LANG to decide, while ":en" gives English.
TEST(DesktopLanguage, TheFirstSetVariableDecides)
{
    struct Case {
        std::map<std::string, std::string> env;
        UiLanguage expected;
    };
    const Case cases[] = {
        { {}, UiLanguage::English },
        { { { "LANG", "zh_CN.UTF-8" } }, UiLanguage::Chinese },
        { { { "LANG", "zh_TW.UTF-8" } }, UiLanguage::Chinese },
        { { { "LANG", "en_US.UTF-8" } }, UiLanguage::English },
        { { { "LANG", "C" } }, UiLanguage::English },
        { { { "LANG", "de_DE.UTF-8" } }, UiLanguage::English },
        { { { "LANG", "zh_CN.UTF-8" }, { "LC_MESSAGES", "en_GB.UTF-8" } }, UiLanguage::English },
        { { { "LANG", "en_US.UTF-8" }, { "LC_ALL", "zh_CN.UTF-8" } }, UiLanguage::Chinese },
        { { { "LC_ALL", "en_US.UTF-8" }, { "LANGUAGE", "zh_CN:en" } }, UiLanguage::Chinese },
        { { { "LANGUAGE", "" }, { "LANG", "zh_CN.UTF-8" } }, UiLanguage::Chinese },
        { { { "LANGUAGE", ":en" }, { "LANG", "zh_CN.UTF-8" } }, UiLanguage::English },
        { { { "LANGUAGE", ":" }, { "LANG", "zh_CN.UTF-8" } }, UiLanguage::Chinese },
    };
    for (const Case& c : cases) {
        const UiLanguage got = DesktopLanguage([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        // The environment goes into the failure message so a mismatch names its case; std::map
        // lists names in sorted order, not in the case's order.
        std::string shown;
        for (const auto& [name, value] : c.env)
            shown += name + "=" + value + " ";
        EXPECT_EQ(got, c.expected) << shown;
    }
}

// tabs and saveEffect hold the texts expected for the language that lang and choice select
// together.
struct LanguageCase {
    const char* lang;
    const char* choice; // [Setting] Language in device.cfg, or null
    std::vector<std::string> tabs;
    const char* saveEffect;
};

class ProgramLanguage : public ::testing::TestWithParam<LanguageCase> { };

TEST_P(ProgramLanguage, PagesMenusAndDialogsSpeakIt)
{
    const LanguageCase& c = GetParam();
    CAppHarness app;
    app.UseLanguage(c.lang);
    // The device.cfg choice is written before the program starts, so the case checks that it
    // overrides lang at startup.
    if (c.choice) {
        ASSERT_TRUE(CPrivateProfile::WriteString(app.DeviceCfgPath(), "Setting", "Language", c.choice));
    }
    app.StartEmulator();
    ASSERT_EQ(app.Start(), 0);
    EXPECT_EQ(TabTitles(app), c.tabs);
    EXPECT_EQ(TextOf(app, "effect_save_as_btn"), c.saveEffect);

    // Pictures go under VY_SCREENSHOT_DIR when it is set and non-empty, else under the harness
    // root, in one folder per case. "-cfg" is added when device.cfg chose, so lang "zh_CN.UTF-8"
    // with choice "en" goes to "zh_CN.UTF-8-cfg".
    const char* dir = std::getenv("VY_SCREENSHOT_DIR");
    std::string folder = (dir && *dir ? std::string(dir) : app.Root()) + "/" + c.lang + (c.choice ? "-cfg" : "");
    std::filesystem::create_directories(folder);
    for (const SWindowPicture& picture : SaveWindowPictures(app, folder))
        EXPECT_TRUE(picture.saved) << picture.name;
}

const std::vector<std::string> kChineseTabs { "变声音效", "音效板", "录音" };
const std::vector<std::string> kEnglishTabs { "Voice effects", "Sound pads", "Recording" };

// Cases are named by index because the lang strings hold dots and dashes, which gtest parameter
// names may not contain.
INSTANTIATE_TEST_SUITE_P(Languages, ProgramLanguage,
    ::testing::Values(LanguageCase { "zh_CN.UTF-8", nullptr, kChineseTabs, "保存音效" },
        LanguageCase { "en_US.UTF-8", nullptr, kEnglishTabs, "Save effect" },
        LanguageCase { "C", nullptr, kEnglishTabs, "Save effect" },
        LanguageCase { "zh_CN.UTF-8", "en", kEnglishTabs, "Save effect" },
        LanguageCase { "en_US.UTF-8", "zh_CN", kChineseTabs, "保存音效" }),
    [](const ::testing::TestParamInfo<LanguageCase>& param) { return "case" + std::to_string(param.index); });

// The main menu's choice is kept in device.cfg and said to apply at the next
// start; the running program keeps its language.
TEST(ProgramLanguageChoice, TheMainMenuChoiceAppliesAtTheNextStart)
{
    CAppHarness app;
    app.UseLanguage("zh_CN.UTF-8");
    ASSERT_EQ(app.Start(), 0);
    // The item is set up before the menu opens; the click on btn_menu opens the menu and picks it,
    // and the recorded check marks show the state before the choice.
    app.ChooseMenuItem(maincmd::kLanguageEnglish);
    ASSERT_TRUE(app.Click("btn_menu"));
    EXPECT_EQ(app.LastMenuCheck(maincmd::kLanguageDesktop), true) << "no choice yet: the desktop's";
    EXPECT_EQ(app.LastMenuCheck(maincmd::kLanguageEnglish), false);
    ASSERT_TRUE(app.WaitFor([] { return !VisibleTip().empty(); }));
    EXPECT_EQ(VisibleTip(), "语言将在下次启动程序时更改。");
    // The running program keeps its Chinese tabs even though device.cfg already holds "en".
    EXPECT_EQ(TabTitles(app), kChineseTabs);
    EXPECT_EQ(CPrivateProfile::GetString(app.DeviceCfgPath(), "Setting", "Language"), "en");

    // The restart reads device.cfg again, so English applies now.
    app.Stop();
    ASSERT_EQ(app.Start(), 0);
    EXPECT_EQ(TabTitles(app), kEnglishTabs);
    // Choosing the desktop's language removes the Language key instead of storing a value, and the
    // tip now comes in English.
    app.ChooseMenuItem(maincmd::kLanguageDesktop);
    ASSERT_TRUE(app.Click("btn_menu"));
    EXPECT_EQ(app.LastMenuCheck(maincmd::kLanguageEnglish), true);
    EXPECT_EQ(app.LastMenuCheck(maincmd::kLanguageDesktop), false);
    ASSERT_TRUE(app.WaitFor([] { return VisibleTip() == "The language changes the next time the program starts."; }))
        << VisibleTip();
    EXPECT_FALSE(CPrivateProfile::HasKey(app.DeviceCfgPath(), "Setting", "Language"));
}

} // namespace
} // namespace vy::test
