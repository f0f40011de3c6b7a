// SWindow: identity, state and events. The rest of the class is split by
// concern: WindowXml, WindowAttributes, WindowTree, WindowLayout,
// WindowPaint and WindowInput.
#include "ui/toolkit/Window.h"

#include "base/Utf.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/UiApp.h"

#include <QPointer>

namespace vy {

SWindow::SWindow(QWidget* parent)
    : QWidget(parent)
{
    // Current() can be null when no application object exists yet; the control then keeps Qt's
    // default font.
    if (CUiApp* app = CUiApp::Current())
        setFont(app->DefaultFont());
    m_colorText = QColor(0, 0, 0);
    m_colorTextDisable = QColor(160, 160, 160);
    // Controls take no keyboard focus until a "focusable" attribute asks for it.
    setFocusPolicy(Qt::NoFocus);
}

SWindow::~SWindow() = default;

bool SWindow::SameClassName(std::string_view a, std::string_view b)
{
    return EqualsNoCase(a, b);
}

void SWindow::SetName(const std::string& name)
{
    m_name = name;
    setObjectName(ToQString(name));
}

// ---------------------------------------------------------------- state

void SWindow::SetWindowText(const std::string& text)
{
    // An unchanged text returns early, so setting the same text causes no relayout and no repaint.
    if (text == m_text)
        return;
    m_text = text;
    // The size hint depends on the text, so the parent's layout has to ask again.
    updateGeometry();
    update();
}

void SWindow::SetToolTipText(const std::string& tip)
{
    m_tip = tip;
    setToolTip(ToQString(tip));
}

void SWindow::SetCheck(bool checked)
{
    if (checked == m_checked)
        return;
    // The old state is kept for the event; OnStateChanged runs before the event, so subscribers
    // already see the control's new look and state.
    bool old = m_checked;
    m_checked = checked;
    OnStateChanged(old, checked);
    update();
    EventStateChanged event(this, old, checked);
    FireEvent(event);
}

void SWindow::OnStateChanged(bool, bool) { }

void SWindow::SetVisible(bool visible)
{
    // Hidden controls of a box take no room; an absolute layout keeps places.
    setVisible(visible);
    // The parent lays its children out again so a box gives the room to, or takes it from, this
    // control.
    if (SWindow* parent = ParentWindow())
        parent->RequestRelayout();
}

void SWindow::SetTextColor(const QColor& color)
{
    m_colorText = color;
    update();
}

void SWindow::SetBackgroundColor(const QColor& color)
{
    m_colorBkgnd = color;
    // Clears the opaque-paint flag so Qt no longer assumes the control covers every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

// ---------------------------------------------------------------- events

SWindow::SubscriptionToken SWindow::SubscribeEvent(uint32_t eventId, EventHandler handler)
{
    return m_subscriptions.Subscribe(eventId, std::move(handler));
}

SWindow::SubscriptionToken SWindow::SubscribeEvent(const std::string& eventName, EventHandler handler)
{
    return m_subscriptions.Subscribe(eventName, std::move(handler));
}

void SWindow::UnsubscribeEvent(SubscriptionToken token)
{
    m_subscriptions.Unsubscribe(token);
}

bool SWindow::FireEvent(CUiEvent& event)
{
    // The predicate lets Dispatch ask whether this control still exists, since a handler may
    // destroy it while its subscribers run.
    QPointer<SWindow> alive(this);
    if (m_subscriptions.Dispatch(event, [&alive] { return !alive.isNull(); }))
        return true;
    SHostWnd* host = GetHostWnd();
    // A control not inside a host window has no handler chain; the event ends unhandled.
    if (!host)
        return false;
    return host->DispatchUiEvent(event);
}

bool SWindow::FireCommand()
{
    EventCmd event(this);
    return FireEvent(event);
}

void SWindow::OnClick()
{
    // Controls that clear m_commandOnClick handle the click themselves and raise no command.
    if (m_commandOnClick)
        FireCommand();
}

} // namespace vy
