/*
 * Implements a frameless top-level window that is built from an XML layout and receives messages
 * on the UI loop. Create loads the named layout resource and passes its root to CreateFromXml,
 * which applies the root attributes through OnAttribute, builds the controls and sizes the window.
 * Messages pass through the application's filter, then the registered message handlers, then
 * HandleMessage, which maps WM_ ids to virtual hooks. Control events pass through the event
 * handlers before OnUiEvent. A close request becomes WM_CLOSE and OnClose, which by default calls
 * DestroyWindow; that runs only once.
 */
#include "ui/toolkit/HostWnd.h"

#include "base/Log.h"
#include "base/Utf.h"
#include "model/XmlRead.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Compositing.h"
#include "ui/toolkit/UiApp.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace vy {

SHostWnd::SHostWnd(std::string layoutName, QWidget* owner)
    : SWindow(nullptr)
    , CMessageTarget(CUiApp::Instance().Loop())
    , m_layoutName(std::move(layoutName))
    , m_owner(owner)
{
    // Layouts draw their own caption and frame.
    setParent(owner, Qt::Window | Qt::FramelessWindowHint);
    // White by default; a translucent layout replaces this with an invalid colour in OnAttribute.
    m_colorBkgnd = QColor(255, 255, 255);
}

SHostWnd::~SHostWnd()
{
    // Current may be null and is checked, so destruction after the application object is gone
    // skips this; otherwise the application's main-window pointer is cleared so that it never
    // points at this deleted window.
    if (CUiApp* app = CUiApp::Current())
        if (app->MainWnd() == this)
            app->SetMainWnd(nullptr);
}

bool SHostWnd::Create()
{
    // A second call still reports success, unlike CreateFromXml, which returns false once created.
    if (m_created)
        return true;
    pugi::xml_document doc;
    // An empty layout name fails without loading anything; the resource is looked up with the type
    // LAYOUT.
    if (m_layoutName.empty() || !CUiApp::Instance().LoadXmlResource(m_layoutName, doc, "LAYOUT"))
        return false;
    return CreateFromXml(doc.document_element());
}

bool SHostWnd::CreateFromXml(const pugi::xml_node& root)
{
    if (!root || m_created)
        return false;
    // The translation context first: every text below is translated in it.
    m_trContext = xml::FindAttribute(root, "trCtx").as_string();
    // Each root attribute goes through SetAttribute with loading true, so a title is translated in
    // the context read just above, whatever the attribute order.
    for (pugi::xml_attribute a : root.attributes())
        SetAttribute(a.name(), a.value(), true);
    pugi::xml_node content = xml::FindChild(root, "root");
    // A layout with a root child element builds from that node; otherwise the root's own children
    // are the controls.
    if (content)
        InitFromXml(content);
    else
        CreateChildren(root);
    m_created = true;
    // sizeHint comes from the built controls. When it is empty, expandedTo turns negative parts
    // into 0, e.g. (-1,-1) becomes (0,0).
    QSize size = sizeHint();
    if (size.isEmpty())
        size = size.expandedTo(QSize(0, 0));
    resize(size);
    // A zero width or height leaves the window unfixed even when it is not resizable.
    if (!m_resizable && size.width() > 0 && size.height() > 0)
        setFixedSize(size);
    RequestRelayout();
    return true;
}

bool SHostWnd::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "title") {
        setWindowTitle(ToQString(TrText(value)));
        return true;
    }
    if (name == "trctx") {
        m_trContext = value;
        return true;
    }
    if (name == "colorborder") {
        auto color = CUiApp::Instance().ResolveColor(value);
        // An unknown colour name refuses the attribute and keeps the previous frame colour.
        if (!color)
            return false;
        m_colorFrame = *color;
        update();
        return true;
    }
    if (name == "toolwindow") {
        setWindowFlag(Qt::Tool, ParseBool(value));
        return true;
    }
    if (name == "translucent") {
        // Without a compositor the transparent corners would be black: the
        // window stays opaque there.
        const bool translucent = ParseBool(value) && ScreenComposites();
        setAttribute(Qt::WA_TranslucentBackground, translucent);
        if (translucent)
            m_colorBkgnd = QColor();
        return true;
    }
    if (name == "minsize") {
        // Exactly two numbers are needed, e.g. "400,300" gives 400x300. Any other count is ignored
        // but still reported as applied.
        const std::vector<int> size = ParseIntList(value);
        if (size.size() == 2)
            m_minSize = QSize(size[0], size[1]);
        return true;
    }
    if (name == "resizable") {
        m_resizable = ParseBool(value);
        return true;
    }
    if (name == "topmost") {
        setWindowFlag(Qt::WindowStaysOnTopHint, ParseBool(value));
        return true;
    }
    if (name == "noactivate") {
        setAttribute(Qt::WA_ShowWithoutActivating, ParseBool(value));
        return true;
    }
    if (name == "appwnd") {
        // Only a true value registers this window; a false value does not clear an existing main
        // window.
        if (ParseBool(value))
            CUiApp::Instance().SetMainWnd(this);
        return true;
    }
    if (name == "visible" || name == "show")
        return true; // a window is shown by its owner, never by its layout
    return SWindow::OnAttribute(name, value, loading);
}

void SHostWnd::OnPaint(QPainter& painter)
{
    SWindow::OnPaint(painter);
    // FrameColor is virtual: the dialog subclass returns the theme's colour when the layout gives
    // none.
    const QColor frame = FrameColor();
    if (!frame.isValid() || frame.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(frame, 1));
    // With antialiasing off, a 1-pixel pen drawing rect() would put the right and bottom lines
    // just outside the widget. For a 200x100 window the shrunk rect draws from (0,0) to (199,99).
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.restore();
}

void SHostWnd::DestroyWindow()
{
    // WM_DESTROY and OnDestroy run once even when DestroyWindow is called again.
    if (m_destroyed)
        return;
    m_destroyed = true;
    SendMessage(WM_DESTROY, 0, 0);
    hide();
    // deleteLater rather than delete, because the call may come from inside this window's own
    // handlers.
    if (m_autoDelete)
        deleteLater();
}

void SHostWnd::CenterWindow(QWidget* over)
{
    QRect area;
    // A hidden window gives no usable area, so the primary screen's work area is used instead.
    if (over && over->isVisible())
        area = QRect(over->mapToGlobal(QPoint(0, 0)), over->size());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    // E.g. area (0,0,1920,1040) and a 400x300 window: center() is (959,519), giving a top-left of
    // (759,369).
    QPoint topLeft = area.center() - QPoint(width() / 2, height() / 2);
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Right and bottom edges first: where the window is larger than the
        // work area, its top-left corner (the caption) stays visible.
        const QRect work = screen->availableGeometry();
        // work.right() + 1 is the exclusive right edge, so a 400-wide window on a work area ending
        // at 1919 starts at x 1520 at most.
        topLeft.setX(std::max(work.left(), std::min(topLeft.x(), work.right() + 1 - width())));
        topLeft.setY(std::max(work.top(), std::min(topLeft.y(), work.bottom() + 1 - height())));
    }
    move(topLeft);
}

void SHostWnd::FitToScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // E.g. a 1600x1200 window on a 1920x1040 work area becomes 1600x1040. A larger minSize wins
    // over the screen. An unset minSize is (-1,-1) and changes nothing.
    const QSize fit = size().boundedTo(screen->availableGeometry().size()).expandedTo(m_minSize);
    if (fit != size()) {
        // A non-resizable window was fixed in CreateFromXml, so only setFixedSize can change its
        // size.
        if (m_resizable)
            resize(fit);
        else
            setFixedSize(fit);
        RequestRelayout();
    }
    // Centred even when the size is unchanged; without an argument this uses the primary screen.
    CenterWindow();
}

void SHostWnd::AddEventHandler(IUiEventHandler* handler)
{
    // Null and duplicate handlers are ignored, so each handler sees an event at most once.
    if (handler && std::find(m_eventHandlers.begin(), m_eventHandlers.end(), handler) == m_eventHandlers.end())
        m_eventHandlers.push_back(handler);
}

void SHostWnd::RemoveEventHandler(IUiEventHandler* handler)
{
    // Removing a handler that was never added does nothing.
    m_eventHandlers.erase(std::remove(m_eventHandlers.begin(), m_eventHandlers.end(), handler), m_eventHandlers.end());
}

bool SHostWnd::DispatchUiEvent(CUiEvent& event)
{
    QPointer<SWindow> alive(this);
    // A copy is iterated so that handlers may add or remove handlers, themselves included, during
    // dispatch.
    std::vector<IUiEventHandler*> handlers = m_eventHandlers;
    for (IUiEventHandler* handler : handlers) {
        // A handler removed by an earlier one during this dispatch is skipped.
        if (std::find(m_eventHandlers.begin(), m_eventHandlers.end(), handler) == m_eventHandlers.end())
            continue;
        if (handler->OnUiEvent(event))
            return true;
        // If a handler destroyed the window, the loop stops before touching members and reports
        // the event as handled.
        if (!alive)
            return true;
    }
    return OnUiEvent(event);
}

bool SHostWnd::OnUiEvent(CUiEvent&)
{
    return false;
}

void SHostWnd::AddMessageHandler(IHostMessageHandler* handler)
{
    if (handler && std::find(m_messageHandlers.begin(), m_messageHandlers.end(), handler) == m_messageHandlers.end())
        m_messageHandlers.push_back(handler);
}

void SHostWnd::RemoveMessageHandler(IHostMessageHandler* handler)
{
    m_messageHandlers.erase(
        std::remove(m_messageHandlers.begin(), m_messageHandlers.end(), handler), m_messageHandlers.end());
}

intptr_t SHostWnd::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // A message the application filters is swallowed, and the result is 0.
    if (CUiApp::Instance().FilterMessage(this, msg, wParam, lParam))
        return 0;
    // Copied for the same reason as in DispatchUiEvent; handlers removed meanwhile are skipped,
    // and the first that handles the message supplies the result.
    std::vector<IHostMessageHandler*> handlers = m_messageHandlers;
    for (IHostMessageHandler* handler : handlers) {
        if (std::find(m_messageHandlers.begin(), m_messageHandlers.end(), handler) == m_messageHandlers.end())
            continue;
        intptr_t result = 0;
        if (handler->OnHostMessage(this, msg, wParam, lParam, result))
            return result;
    }
    return HandleMessage(msg, wParam, lParam);
}

intptr_t SHostWnd::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t)
{
    switch (msg) {
    case WM_INITDIALOG:
        return OnInitDialog() ? 1 : 0;
    case WM_TIMER:
        OnTimer(static_cast<uint32_t>(wParam));
        return 0;
    case WM_COMMAND:
        // Only the low 16 bits of wParam are taken as the command id.
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are masked off before the comparison with the SC_ codes; other codes
        // are ignored.
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            showMinimized();
            break;
        case SC_MAXIMIZE:
            showMaximized();
            break;
        case SC_RESTORE:
            showNormal();
            break;
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

void SHostWnd::OnTimer(uint32_t) { }

void SHostWnd::OnCommand(int) { }

void SHostWnd::closeEvent(QCloseEvent* event)
{
    // The window system's close request is the window's WM_CLOSE; the
    // window decides whether to go.
    event->ignore();
    // After DestroyWindow, further close requests are dropped.
    if (!m_destroyed)
        SendMessage(WM_CLOSE, 0, 0);
}

} // namespace vy
