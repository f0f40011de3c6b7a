#pragma once

#include "app/effect/ControlBinding.h"
#include "protocol/ParamControlBinder.h"

#include <QPointer>
#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

namespace vy {

class CUiEvent;
class CVYAudioProtocol;
class SWindow;
struct ParamDef;

// Keeps the effect page's parameter controls and the workspace's parameters
// in step. The "ui" document's ControlBindDataModel table names, for each
// control, the parameter it shows, how the value is scaled and printed and
// which controls follow it. A user action on a bound control becomes a value
// for the workspace (OnUiParamChanged); a value from the model reaches the
// parameter's primary control and its followers through UpdateBoundControl.
// UI thread only.
class CParamControlBinder : public IParamControlBinder {
public:
    explicit CParamControlBinder(CVYAudioProtocol& workspace);
    ~CParamControlBinder() override;
    CParamControlBinder(const CParamControlBinder&) = delete;
    CParamControlBinder& operator=(const CParamControlBinder&) = delete;

    // Binds the controls below the page's `param_content` and shows each at
    // its parameter's default value. Without `param_content`, or without the
    // table, nothing is bound.
    void LoadBindings(SWindow* page);

    // IParamControlBinder: the model-to-control path.
    int PrimaryControl(int32_t paramNo) const override;
    void UpdateBoundControl(int controlId, int32_t value) override;

    // The control-to-model path; true when the event was the binder's.
    virtual bool OnControlEvent(CUiEvent& event);

    // Reports the check state of a check box as if the user had clicked it.
    void ReportToggle(int controlId, SWindow* control);

    const ControlBinding* Binding(int controlId) const;
    size_t BindingCount() const { return m_bindings.size(); }
    SWindow* ParamContent() const { return m_paramContent; }

private:
    void ReadBinding(const pugi::xml_node& element);
    void FirstDisplay(ControlBinding& binding);
    void SetControlValue(const ControlBinding& binding, int32_t value, const std::string& text);
    void ForwardTo(int32_t targetId, int32_t d, const ControlBinding& source);
    void ApplyVisibility(const ControlBinding& binding, int32_t v);
    void Propagate(const ControlBinding& binding, int32_t v, const std::string& text);
    void LinkCheckBox(const ControlBinding& slider);
    ControlBinding* Find(int controlId);

    CVYAudioProtocol& m_workspace;
    std::map<int, ControlBinding> m_bindings;
    std::map<int32_t, int> m_primary;
    CVYAudioProtocol* m_linked = nullptr;
    QPointer<SWindow> m_paramContent;
    QPointer<SWindow> m_page;
    const std::vector<ParamDef>* m_defs = nullptr;
    bool m_updating = false;
    bool m_listEvents = true;
};

} // namespace vy
