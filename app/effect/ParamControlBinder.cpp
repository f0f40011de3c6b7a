/*
 * Ties UI controls to device parameters, using bindings read from the "ControlBindDataModel"
 * section of the "ui" resource. LoadBindings must run first: it links this binder with the
 * workspace, reads each binding, finds its control and shows the parameter's default value. After
 * that, workspace values come in through UpdateBoundControl, which formats them, shows them and
 * forwards them to follower controls. User actions come in through OnControlEvent and ReportToggle
 * and pass through Propagate to the workspace and to the followers. The flags m_updating and
 * m_listEvents drop the control events caused by the binder's own writes.
 */
#include "app/effect/ParamControlBinder.h"

#include "base/Log.h"
#include "model/ParamDef.h"
#include "model/XmlRead.h"
#include "protocol/VYAudioProtocol.h"
#include "ui/controls/ControlEvents.h"
#include "ui/toolkit/ComboBox.h"
#include "ui/toolkit/SliderBar.h"
#include "ui/toolkit/Tr.h"
#include "ui/toolkit/UiEvents.h"
#include "ui/toolkit/Window.h"

namespace vy {

namespace {

constexpr size_t kFormatUnits = 15;
constexpr size_t kUiStringUnits = 255;

bool IsEditBox(const SWindow* control)
{
    return control && (control->IsClass("richedit") || control->IsClass("edit2"));
}

// Restores a flag when the scope ends.
class CFlagScope {
public:
    // The constructor sets the flag and the destructor restores its previous value rather than a
    // fixed one, so nested scopes unwind in order. Copying is deleted so that no second destructor
    // can restore the flag.
    CFlagScope(bool& flag, bool value)
        : m_flag(flag)
        , m_old(flag)
    {
        m_flag = value;
    }
    ~CFlagScope() { m_flag = m_old; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

CParamControlBinder::CParamControlBinder(CVYAudioProtocol& workspace)
    : m_workspace(workspace)
{
}

// Unhooks from the workspace only if LoadBindings linked it.
CParamControlBinder::~CParamControlBinder()
{
    if (m_linked)
        m_linked->SetControlBinder(nullptr);
}

// Nothing is linked when the page has no "param_content" child. Past that point, a missing
// resource provider, document or table leaves the binder linked but with no bindings.
void CParamControlBinder::LoadBindings(SWindow* page)
{
    SWindow* content = page ? page->FindChildByName("param_content") : nullptr;
    if (!content)
        return;
    m_linked = &m_workspace;
    m_defs = &m_workspace.ParamDefs();
    m_paramContent = content;
    m_page = page;
    m_workspace.SetControlBinder(this);

    const IResourceProvider* resources = m_workspace.WorkspaceConfig().resources;
    if (!resources)
        return;
    pugi::xml_document doc;
    if (!xml::LoadDocument(*resources, "ui", doc))
        return;
    const pugi::xml_node data = xml::FindChild(xml::Root(doc), "data");
    const pugi::xml_node table = xml::FindSection(data, "ControlBindDataModel");
    if (!table)
        return;
    for (pugi::xml_node element = table.first_child(); element; element = element.next_sibling()) {
        if (element.type() == pugi::node_element)
            ReadBinding(element);
    }
}

void CParamControlBinder::ReadBinding(const pugi::xml_node& element)
{
    ControlBinding b;
    b.paramNo = xml::ReadInt(element, "paramNo", -1);
    // paramNo must index the parameter definitions, or the element is dropped. The range and the
    // default come from that definition, not from the XML.
    if (b.paramNo < 0 || b.paramNo >= static_cast<int32_t>(m_defs->size()))
        return;
    const ParamDef& def = (*m_defs)[static_cast<size_t>(b.paramNo)];
    b.id = xml::ReadInt(element, "id", -1);
    b.ctrlType = xml::ReadInt(element, "ctrlType", -1);
    b.minVal = def.minVal;
    b.maxVal = def.maxVal;
    b.defVal = def.defVal;
    if (const pugi::xml_attribute scale = xml::FindAttribute(element, "xScale")) {
        b.xScale = scale.as_float(1.0f);
        if (b.xScale == 0.0f) {
            // A zero scale would divide by zero on every update.
            VY_LOG("binding of control %d: xScale 0 is taken as 1", b.id);
            b.xScale = 1.0f;
        }
    }
    b.nDelta = xml::ReadInt(element, "nDelta", 0);
    b.format = xml::ReadText(element, "format", kFormatUnits);
    b.formatKind = ScanFormat(b.format);
    b.uiString = xml::ReadText(element, "uiString", kUiStringUnits);
    b.showCtrlId = xml::ReadInt(element, "showCtrlId", 0);
    b.showCtrlId2 = xml::ReadInt(element, "showCtrlId2", 0);
    b.checkCtrlId = xml::ReadInt(element, "checkCtrlId", 0);
    b.oppositeState = xml::ReadBool(element, "oppositeState", false);
    b.unCehckMaxVal = xml::ReadInt(element, "unCehckMaxVal", 0);
    b.checkMinVal = xml::ReadInt(element, "checkMinVal", 0);
    b.VisibleCtrlId = xml::ReadInt(element, "VisibleCtrlId", 0);
    b.UnVisibleVal = xml::ReadInt(element, "UnVisibleVal", 0);
    b.VisibleVal = xml::ReadInt(element, "VisibleVal", 0);

    SWindow* control = m_paramContent->FindChildByID(b.id);
    // The main window's own toggles (the one-touch soundtrack in its title
    // bar) lie outside the page's content but are bound all the same.
    if (!control && m_page)
        control = m_page->FindChildByID(b.id);
    // A binding whose control exists neither in the content nor on the page is not stored.
    if (!control)
        return;
    b.control = control;
    // A later element with the same id replaces the earlier binding. m_primary keeps the last
    // control id read for each parameter, so when several controls share a parameter, the last one
    // wins.
    ControlBinding& stored = m_bindings[b.id] = std::move(b);
    FirstDisplay(stored);
    m_primary[stored.paramNo] = stored.id;
}

void CParamControlBinder::FirstDisplay(ControlBinding& b)
{
    // m_updating stays set for the whole first display, so OnControlEvent drops the control events
    // these writes raise.
    CFlagScope updating(m_updating, true);
    SWindow* control = b.control;
    const int32_t v = b.defVal;
    switch (b.ctrlType) {
    case bindtype::kSlider:
    case bindtype::kSliderOnly:
        // A slider is touched only if it is an SSliderBar and also has the class "sliderbar".
        if (auto* slider = dynamic_cast<SSliderBar*>(control); slider && control->IsClass("sliderbar")) {
            slider->SetRange(b.minVal, b.maxVal);
            slider->SetValue(v);
        }
        break;
    case bindtype::kComboBox:
        if (auto* list = dynamic_cast<SComboBox*>(control)) {
            // The selection is cleared before the items are reset and refilled with translated
            // uiString entries, and selection events stay off meanwhile.
            CFlagScope quiet(m_listEvents, false);
            list->SetCurSel(-1);
            list->ResetContent();
            for (const std::string& item : SplitItems(b.uiString))
                list->AddString(Tr(item));
            list->SetCurSel(v);
        }
        break;
    case bindtype::kCheckBox:
    case bindtype::kCheckBox2:
        control->SetCheck(v != 0);
        break;
    case bindtype::kOption: {
        // An option button takes item k of uiString as its caption, where k is OptionIndex of its
        // own id, and is checked only when k equals the default. Example: a default of 2 checks
        // only the button whose index is 2.
        const int32_t k = OptionIndex(b.id);
        const std::vector<std::string> items = SplitItems(b.uiString);
        if (k >= 0 && k < static_cast<int32_t>(items.size()))
            control->SetWindowText(Tr(items[static_cast<size_t>(k)]));
        control->SetCheck(k == v);
        break;
    }
    case bindtype::kLabel:
    case bindtype::kLabel2:
        control->SetWindowText(FirstDisplayText(b, v));
        break;
    default:
        break;
    }
}

int CParamControlBinder::PrimaryControl(int32_t paramNo) const
{
    const auto it = m_primary.find(paramNo);
    return it == m_primary.end() ? -1 : it->second;
}

const ControlBinding* CParamControlBinder::Binding(int controlId) const
{
    const auto it = m_bindings.find(controlId);
    return it == m_bindings.end() ? nullptr : &it->second;
}

ControlBinding* CParamControlBinder::Find(int controlId)
{
    const auto it = m_bindings.find(controlId);
    return it == m_bindings.end() ? nullptr : &it->second;
}

// Writes one control according to its type. Labels take the text and ignore the value. For an
// option group, the value picks the button from OptionButtonId, which gets checked; the other
// buttons are not touched here.
void CParamControlBinder::SetControlValue(const ControlBinding& b, int32_t value, const std::string& text)
{
    SWindow* control = b.control;
    if (!control)
        return;
    switch (b.ctrlType) {
    case bindtype::kSlider:
    case bindtype::kSliderOnly:
        if (auto* slider = dynamic_cast<SSliderBar*>(control); slider && control->IsClass("sliderbar"))
            slider->SetValue(value);
        break;
    case bindtype::kComboBox:
        if (auto* list = dynamic_cast<SComboBox*>(control)) {
            CFlagScope quiet(m_listEvents, false);
            list->SetCurSel(value);
        }
        break;
    case bindtype::kCheckBox:
    case bindtype::kCheckBox2:
        control->SetCheck(value != 0);
        break;
    case bindtype::kOption:
        if (const ControlBinding* option = Binding(OptionButtonId(b.id, value)); option && option->control)
            option->control->SetCheck(true);
        break;
    case bindtype::kLabel:
    case bindtype::kLabel2:
        control->SetWindowText(text);
        break;
    default:
        break;
    }
}

void CParamControlBinder::UpdateBoundControl(int controlId, int32_t v)
{
    const ControlBinding* b = Binding(controlId);
    if (!b)
        return;
    std::string text;
    // The workspace value is scaled and shifted before it is formatted: with xScale 0.5, nDelta 10
    // and v 40, ComputeText gets 30.0. The followers and the visibility check use the unscaled v.
    const int32_t value = ComputeText(*b, static_cast<double>(b->xScale) * v + b->nDelta, text);
    SetControlValue(*b, value, text);
    const int32_t d = b->PassedOn(v);
    ForwardTo(b->showCtrlId, d, *b);
    ForwardTo(b->showCtrlId2, d, *b);
    if (b->VisibleCtrlId != 0)
        ApplyVisibility(*b, v);
}

// A label follower of a non-label source gets the value formatted with the follower's own scale
// and delta; any other follower takes d with empty text.
void CParamControlBinder::ForwardTo(int32_t targetId, int32_t d, const ControlBinding& source)
{
    if (targetId == 0)
        return;
    const ControlBinding* target = Binding(targetId);
    if (!target)
        return;
    std::string text;
    if (target->IsLabel() && !source.IsLabel())
        d = ComputeText(*target, static_cast<double>(target->xScale) * d + target->nDelta, text);
    SetControlValue(*target, d, text);
}

// The target is the bound control if there is one, else a child of the content. A value matching
// neither VisibleVal nor UnVisibleVal leaves visibility as it is, and if the two values are equal,
// VisibleVal wins.
void CParamControlBinder::ApplyVisibility(const ControlBinding& b, int32_t v)
{
    SWindow* target = nullptr;
    if (const ControlBinding* bound = Binding(b.VisibleCtrlId))
        target = bound->control;
    else if (m_paramContent)
        target = m_paramContent->FindChildByID(b.VisibleCtrlId);
    if (!target)
        return;
    if (v == b.VisibleVal)
        target->SetVisible(true);
    else if (v == b.UnVisibleVal)
        target->SetVisible(false);
}

bool CParamControlBinder::OnControlEvent(CUiEvent& event)
{
    // Events raised during the first display, or before any binding exists, return unhandled.
    if (m_updating || m_bindings.empty() || !m_defs)
        return false;
    SWindow* sender = event.Sender();
    if (!sender)
        return false;
    ControlBinding* b = Find(sender->GetID());
    if (!b)
        return false;
    // The binding's control pointer is refreshed from the sender on every event.
    b->control = sender;
    const uint32_t id = event.Id();
    std::string text;
    // Edit boxes reread their text on focus loss or on a step. A step is scaled by xScale: with
    // xScale 1 a step of 1 adds 1, above 1 it adds about 0.1, and below 1 it adds 10. The result
    // is formatted and written back before it is propagated.
    if (id == uievents::kKillFocus || id == EventEditValueChanging::kId) {
        if (!IsEditBox(sender))
            return false;
        double x = ReadNumber(sender->GetWindowText());
        if (id == EventEditValueChanging::kId) {
            const int step = static_cast<EventEditValueChanging&>(event).step;
            if (b->xScale == 1.0f)
                x += step;
            else if (b->xScale > 1.0f)
                x += 0.1000001 * step;
            else
                x += 10.0 * step;
        }
        const int32_t v = ComputeText(*b, x, text);
        sender->SetWindowText(text);
        Propagate(*b, v, text);
        return true;
    }
    // A command yields 1 or 0 for a check box, the button's index for an option, and 0 for a push
    // button; any other type is left unhandled.
    if (id == uievents::kCmd) {
        int32_t v = 0;
        if (b->IsCheckBox())
            v = sender->IsChecked() ? 1 : 0;
        else if (b->ctrlType == bindtype::kOption)
            v = OptionIndex(b->id);
        else if (b->ctrlType == bindtype::kPushButton)
            v = 0;
        else
            return false;
        Propagate(*b, v, text);
        return true;
    }
    if (id == uievents::kSliderPos) {
        const int32_t v = static_cast<EventSliderPos&>(event).nPos;
        // The tied check box is updated before the slider's own value is propagated.
        LinkCheckBox(*b);
        Propagate(*b, v, text);
        return true;
    }
    if (id == uievents::kCBSelChange) {
        // Selection changes made while the binder writes a combo box are dropped here.
        if (!m_listEvents)
            return false;
        Propagate(*b, static_cast<EventCBSelChange&>(event).nCurSel, text);
        return true;
    }
    return false;
}

// The workspace hears first, then visibility is applied, then up to two followers are written. The
// loop visits showCtrlId, then showCtrlId2. It stops at a zero id or a missing binding, and when
// both ids are equal, so that one follower is not written twice.
void CParamControlBinder::Propagate(const ControlBinding& b, int32_t v, const std::string& text)
{
    if (m_linked)
        m_linked->OnUiParamChanged(b.id, b.paramNo, v);
    if (b.VisibleCtrlId != 0)
        ApplyVisibility(b, v);
    int32_t t = b.showCtrlId;
    while (t != 0) {
        const ControlBinding* follower = Binding(t);
        if (!follower)
            break;
        const int32_t value = b.PassedOn(v);
        if (!b.IsLabel() && follower->IsLabel()) {
            std::string followerText;
            const int32_t shown = ComputeText(
                *follower, static_cast<double>(follower->xScale) * value + follower->nDelta, followerText);
            SetControlValue(*follower, shown, followerText);
        } else {
            SetControlValue(*follower, value, text);
        }
        if (t == b.showCtrlId2)
            break;
        t = b.showCtrlId2;
    }
}

// Acts only for a kSlider whose checkCtrlId names a check-box binding that has a control.
void CParamControlBinder::LinkCheckBox(const ControlBinding& slider)
{
    if (slider.ctrlType != bindtype::kSlider || slider.checkCtrlId == 0)
        return;
    const ControlBinding* tied = Binding(slider.checkCtrlId);
    if (!tied || !tied->IsCheckBox() || !tied->control)
        return;
    SWindow* box = tied->control;
    // A switch the effect's rule has disabled stays as it is: moving the
    // slider sets only the slider's own value.
    if (box->IsDisabled())
        return;
    // When the two thresholds differ, the box is checked exactly when the slider's position is
    // above unCehckMaxVal, and the workspace is not told. Example: with unCehckMaxVal 0 and
    // checkMinVal 1, position 5 checks the box and position 0 unchecks it.
    if (tied->unCehckMaxVal != tied->checkMinVal) {
        const auto* bar = dynamic_cast<const SSliderBar*>(slider.control.data());
        const int position = bar ? bar->GetValue() : 0;
        box->SetCheck(position > tied->unCehckMaxVal);
        return;
    }
    // Otherwise, oppositeState checks an unchecked box, and without it a checked box is unchecked;
    // only a real change is reported to the workspace.
    if (slider.oppositeState) {
        if (!box->IsChecked()) {
            box->SetCheck(true);
            if (m_linked)
                m_linked->OnUiParamChanged(tied->id, tied->paramNo, 1);
        }
    } else if (box->IsChecked()) {
        box->SetCheck(false);
        if (m_linked)
            m_linked->OnUiParamChanged(tied->id, tied->paramNo, 0);
    }
}

void CParamControlBinder::ReportToggle(int controlId, SWindow* control)
{
    ControlBinding* b = Find(controlId);
    if (!b)
        return;
    b->control = control;
    // A null control reads as 0, and no text goes to the followers.
    const int32_t v = control && control->IsChecked() ? 1 : 0;
    Propagate(*b, v, {});
}

} // namespace vy
