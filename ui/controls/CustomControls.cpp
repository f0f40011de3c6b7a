/*
 * Prepares the application's controls for the toolkit. It loads the controls resource and installs
 * accessibility, then registers each widget class and the gif and vscrollbar skins with the
 * CUiApp. Last, it loads the controls UI definition from that resource.
 */
#include "ui/controls/CustomControls.h"

#include "ui/controls/AccessibleControls.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/GifPlayer.h"
#include "ui/controls/HotKeyCtrl.h"
#include "ui/controls/MoveThumb.h"
#include "ui/controls/VyButtons.h"
#include "ui/controls/VyEQ.h"
#include "ui/controls/VyProgress.h"
#include "ui/controls/VyRotaryKnob.h"
#include "ui/controls/VySlider.h"
#include "ui/toolkit/UiApp.h"

// Q_INIT_RESOURCE has to be used at global scope, so it sits in this helper outside namespace vy.
static void InitControlResources()
{
    Q_INIT_RESOURCE(controls);
}

namespace vy {

void RegisterCustomControls(CUiApp& app)
{
    // Resources come first because the UI definition loaded at the end is read from them.
    InitControlResources();
    InstallControlAccessibility();
    app.RegisterWidget<VyProgress>();
    app.RegisterWidget<VySlider>();
    app.RegisterWidget<VyCheckButton>();
    app.RegisterWidget<VyRadioButton>();
    app.RegisterWidget<SMoveThumb>();
    app.RegisterWidget<VyEqCurve>();
    app.RegisterWidget<VyEqGrid>();
    app.RegisterWidget<VyEQ>();
    app.RegisterWidget<SEdit2>();
    app.RegisterWidget<SGifPlayer>();
    app.RegisterSkin("gif", [] { return std::make_unique<SSkinGif>(); });
    app.RegisterSkin("vscrollbar", [] { return std::make_unique<SSkinVScrollbar>(); });
    app.RegisterWidget<VySlider3>();
    app.RegisterWidget<VyVumeter>();
    app.RegisterWidget<VyVuGroup>();
    app.RegisterWidget<VyRotaryKnob>();
    app.RegisterWidget<VyComboBtn>();
    app.RegisterWidget<VyProgressEX>();
    app.RegisterWidget<VyProgressEX1>();
    app.RegisterWidget<SImageMaskWnd>();
    // The hotkey dialog's recording control.
    app.RegisterWidget<SHotKeyCtrl>();
    // Skins of the tip window and the input dialogs; the application's own
    // UI definition, loaded later, may replace them.
    app.LoadUiDef("uidef:xml_controls");
}

} // namespace vy
