#pragma once

#include "base/HotkeyRegistrar.h"
#include "model/FolderResourceProvider.h"
#include "protocol/SettingsFile.h"
#include "protocol/VYAudioProtocol.h"
#include "tests/protocol/WorkspaceFixture.h"

#include <filesystem>
#include <string>

namespace vy::test {

// A user folder whose data.db holds a personal effect "深夜电台" in slot 4
// (number DeviceEffectCount() + 4) with the hotkey Ctrl+K, and the third
// effect as the current one: what `px40ctl workspace show` lists. `ok` says
// that every step took.
struct SSavedWorkspace {
    explicit SSavedWorkspace(const std::string& userDir)
        : settingsPath(userDir + "/data/res/data.db")
    {
        std::filesystem::create_directories(userDir + "/data/res");
        rules.LoadText(RuleXml(0, 0));
        SWorkspaceConfig config;
        config.resources = &resources;
        workspace.SetWorkspaceConfig(config);
        SProtocolLinks links;
        links.settings = &settings;
        links.rules = &rules;
        ok = settings.Open(settingsPath) && workspace.SetLinks(links) && workspace.Init()
            && workspace.SaveCurrentAs(4, 1, "深夜电台")
            && workspace.SetEffectHotkey(workspace.DeviceEffectCount() + 4, hotkey)
            && settings.WriteEffect("LastStatus", "CurrentEffect", workspace.Effects()[2]);
        personalNumber = workspace.DeviceEffectCount() + 4;
    }

    std::string settingsPath;
    CFolderResourceProvider resources { SourceDir() + "/data/archive" };
    CSettingsFile settings;
    RuleSet rules;
    CVYAudioProtocol workspace;
    const uint32_t hotkey = MakeHotkey(kHotkeyCtrl, 'K');
    int32_t personalNumber = 0;
    bool ok = false;
};

} // namespace vy::test
