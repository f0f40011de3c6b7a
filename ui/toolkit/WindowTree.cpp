// SWindow: the control tree (children, parents, the host window) and what
// depends on the host (translation, skins, coordinates).
#include "ui/toolkit/Window.h"

#include "base/Log.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/UiApp.h"

namespace vy {

std::vector<SWindow*> SWindow::ChildWindows() const
{
    std::vector<SWindow*> out;
    // Only direct children that are SWindows are returned; other widgets are skipped.
    for (QObject* o : children())
        if (auto* w = qobject_cast<SWindow*>(o))
            out.push_back(w);
    return out;
}

namespace {

template <class Pred> SWindow* FindDepthFirst(const QWidget* from, Pred pred, int depth)
{
    // A depth of 0 searches nothing, and a negative depth never counts down, so the search runs
    // through the whole tree.
    if (depth == 0)
        return nullptr;
    // Breadth first within one level keeps a near match before a deep one.
    std::vector<const QWidget*> level { from };
    int remaining = depth;
    // Each pass checks one more level of descendants: depth 1 checks only the direct children, and
    // depth 2 adds their children.
    while (!level.empty() && remaining != 0) {
        std::vector<const QWidget*> next;
        for (const QWidget* parent : level) {
            for (QObject* o : parent->children()) {
                auto* widget = qobject_cast<QWidget*>(o);
                if (!widget)
                    continue;
                if (auto* w = qobject_cast<SWindow*>(widget)) {
                    if (pred(*w))
                        return w;
                }
                // Top-level children (dialogs owned by a window) are other windows.
                if (!widget->isWindow())
                    next.push_back(widget);
            }
        }
        level = std::move(next);
        if (remaining > 0)
            --remaining;
    }
    return nullptr;
}

} // namespace

SWindow* SWindow::FindChildByName(std::string_view name, int depth) const
{
    if (name.empty())
        return nullptr;
    return FindDepthFirst(
        this, [&](const SWindow& w) { return w.m_name == name; }, depth);
}

SWindow* SWindow::FindChildByID(int id, int depth) const
{
    return FindDepthFirst(
        this, [&](const SWindow& w) { return w.m_id == id; }, depth);
}

SWindow* SWindow::ParentWindow() const
{
    // Widgets that are not SWindows, such as plain QWidget containers, are passed over on the way
    // up.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* w = qobject_cast<SWindow*>(p))
            return w;
    return nullptr;
}

SHostWnd* SWindow::GetHostWnd() const
{
    // The walk starts at this control, so a host finds itself, and it stops at the first top-level
    // widget other than this one, so a dialog never finds its owner's host.
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        if (auto* host = dynamic_cast<SHostWnd*>(const_cast<QWidget*>(w)))
            return host;
        if (w->isWindow() && w != this)
            break;
    }
    return nullptr;
}

std::string SWindow::TranslationContext() const
{
    SHostWnd* host = GetHostWnd();
    return host ? host->GetTrContext() : std::string();
}

std::string SWindow::TrText(const std::string& text) const
{
    CUiApp& app = CUiApp::Instance();
    // String references are resolved first and then translated in the host's context; without a
    // host the context is empty.
    return app.Translate(TranslationContext(), app.ResolveString(text));
}

std::shared_ptr<ISkin> SWindow::ResolveSkin(const std::string& value) const
{
    if (value.empty())
        return nullptr;
    auto skin = CUiApp::Instance().GetSkin(value);
    // A missing skin is logged and null is returned, so callers go on without a skin.
    if (!skin)
        VY_LOG("skin '%s' not found", value.c_str());
    return skin;
}

QPoint SWindow::ToHost(const QPoint& local) const
{
    SHostWnd* host = GetHostWnd();
    // Without a host, or on the host itself, local coordinates are already host coordinates.
    if (!host || static_cast<const QWidget*>(host) == this)
        return local;
    return mapTo(host, local);
}

} // namespace vy
