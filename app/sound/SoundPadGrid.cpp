/*
 * Builds the pad grids from templates and sizes them. Build clears the view and calls AddPad for
 * each item with consecutive ids, then appends the "+" pad for kListWithAdd. It finishes with
 * SetGridSize, which derives the rows from the pad count and the kind's template column count.
 * AddPad uses MissingFileText to dim pads whose file is gone.
 */
#include "app/sound/SoundPadGrid.h"

#include "app/sound/EventHandlerSound.h"
#include "app/sound/SoundPadTemplates.h"
#include "base/HotkeyText.h"
#include "base/Log.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/Tr.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vy {
namespace {

// The "+" pad at the end of the local grid.
constexpr const char* kAddButtonXml = "<imgbtn id=\"%d\" class=\"cls_sound_btn\" text=\"+\"  inset=\"5,0,5,0\" "
                                      "dotted=\"1\" font=\"size:20,bold:1\" tip=\"添加本地mp3文件\" focusable=\"0\"/>";

} // namespace

int CSoundPadGrid::Build(
    SScrollView& view, int firstId, const std::vector<SoundItem>& items, Kind kind, const CSoundPadTemplates& templates)
{
    SWindow* content = view.ChildContainer();
    content->DestroyAllChildren();
    int count = 0;
    // Ids follow the item index, so a pad whose template fails leaves a gap in the ids, and that
    // pad is not counted.
    for (size_t i = 0; i < items.size(); ++i)
        if (AddPad(view, firstId + static_cast<int>(i), items[i], kind, templates))
            ++count;
    if (kind == Kind::kListWithAdd
        && content->CreateChildrenFromText(CSoundPadTemplates::Format(kAddButtonXml, { soundpad::kAddLocalId }, {})))
        ++count;
    SetGridSize(view, count, kind, templates);
    return count;
}

SWindow* CSoundPadGrid::AddPad(
    SScrollView& view, int id, const SoundItem& item, Kind kind, const CSoundPadTemplates& templates)
{
    const std::string name = item.Name();
    const std::string xml = kind == Kind::kFavorites
        ? templates.FavoriteButton(id, name, item.hotkey ? HotkeyText(item.hotkey) : std::string())
        : templates.ListButton(id, name);
    SWindow* pad = view.ChildContainer()->CreateChildrenFromText(xml);
    if (!pad) {
        VY_LOG("sound pads: the pad template of %d does not parse", id);
        return nullptr;
    }
    // A template may wrap the button in a container, so the button is either the created root or
    // its child with that id.
    SWindow* button = pad->GetID() == id ? pad : pad->FindChildByID(id);
    const std::string missing = MissingFileText(item);
    if (button && missing.empty())
        button->SetToolTipText(name);
    if (button && !missing.empty()) {
        // Still clickable and deletable: only its look and tooltip change.
        button->SetToolTipText(name + "\n" + missing);
        // The pad stays clickable and deletable; only its look and tooltip change.
        button->SetAttribute("colorText", kUnavailableColor);
    }
    // What lies over a favorite's pad (its hotkey text) lets clicks through.
    if (button && button != pad)
        for (SWindow* child : pad->ChildWindows())
            if (child != button)
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return pad;
}

void CSoundPadGrid::SetGridSize(SScrollView& view, int count, Kind kind, const CSoundPadTemplates& templates)
{
    // Columns are at least 1, so the division cannot be by zero; for example, 10 pads over 4
    // columns give 3 rows.
    const int columns = std::max(1,
        kind == Kind::kFavorites   ? templates.HotkeyButton().columnCount
            : kind == Kind::kCloud ? templates.CloudPage().columnCount
                                   : templates.CommonButton().columnCount);
    view.SetAttribute("columnCount", std::to_string(columns));
    view.SetAttribute("rowCount", std::to_string((count + columns - 1) / columns));
    // An empty grid only gets its counts and is not laid out.
    if (count > 0)
        view.Relayout();
}

std::string CSoundPadGrid::MissingFileText(const SoundItem& item)
{
    // Only file items can be missing, and other kinds never dim.
    if (item.kind != kSoundKindFile)
        return {};
    std::error_code ec;
    // The error_code overload returns false on any error, so an unreadable path counts as missing.
    if (std::filesystem::is_regular_file(item.Path(), ec))
        return {};
    return Tr("文件不存在：") + item.Path();
}

} // namespace vy
