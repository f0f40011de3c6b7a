#pragma once

// A workspace (not connected) on the deterministic UI loop, a toolkit
// application with the custom controls, and a page built from layout text
// whose bindings come from a "ui" document given by the test.
#include "app/effect/ParamControlBinder.h"
#include "base/ResourceProvider.h"
#include "tests/protocol/WorkspaceFixture.h"
#include "ui/controls/CustomControls.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/UiApp.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

namespace vy::test {

// The product's documents, with the "ui" document replaced.
class CUiDocumentProvider : public IResourceProvider {
public:
    CUiDocumentProvider(const IResourceProvider& base, std::string ui)
        : m_base(base)
        , m_ui(std::move(ui))
    {
    }
    bool Find(std::string_view type, std::string_view name, std::string& content) const override
    {
        if (type == "DATA" && name == "ui") {
            content = m_ui;
            return true;
        }
        return m_base.Find(type, name, content);
    }

private:
    const IResourceProvider& m_base;
    std::string m_ui;
};

// Passes the page's events to the binder and remembers what it answered.
class CBinderEventLog : public IUiEventHandler {
public:
    explicit CBinderEventLog(CParamControlBinder& binder)
        : m_binder(binder)
    {
    }
    bool OnUiEvent(CUiEvent& event) override
    {
        const bool handled = m_binder.OnControlEvent(event);
        answers.emplace_back(event.Id(), handled);
        return handled;
    }
    std::vector<std::pair<uint32_t, bool>> answers;

private:
    CParamControlBinder& m_binder;
};

class BinderTest : public WorkspaceTest {
protected:
    BinderTest() { RegisterCustomControls(m_app); }
    ~BinderTest() override
    {
        m_log.reset();
        m_binder.reset();
        m_page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The workspace, then the page from `layout` bound by `ui`.
    void BuildPage(const std::string& ui, const std::string& layout)
    {
        CTestWorkspace& ws = StartWorkspace(false);
        m_uiResources = std::make_unique<CUiDocumentProvider>(m_resources, ui);
        SWorkspaceConfig config = ws.WorkspaceConfig();
        config.resources = m_uiResources.get();
        ws.SetWorkspaceConfig(config);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(layout.c_str()));
        m_page = std::make_unique<SHostWnd>();
        ASSERT_TRUE(m_page->CreateFromXml(doc.document_element()));
        m_page->show();
        m_binder = std::make_unique<CParamControlBinder>(ws);
        m_log = std::make_unique<CBinderEventLog>(*m_binder);
        m_page->AddEventHandler(m_log.get());
        m_binder->LoadBindings(m_page.get());
    }

    SWindow* Ctl(int id) const { return m_page->FindChildByID(id); }
    template <class T> T* Ctl(int id) const { return dynamic_cast<T*>(m_page->FindChildByID(id)); }
    int32_t Value(int32_t paramNo) const { return m_workspace->GetValue(paramNo); }

    // A user's click in the middle of a control.
    static void Click(QWidget* w)
    {
        const QPoint p(w->width() / 2, w->height() / 2);
        QMouseEvent press(
            QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(
            QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }

    CUiApp m_app { nullptr };
    std::unique_ptr<CUiDocumentProvider> m_uiResources;
    std::unique_ptr<SHostWnd> m_page;
    std::unique_ptr<CParamControlBinder> m_binder;
    std::unique_ptr<CBinderEventLog> m_log;
};

} // namespace vy::test
