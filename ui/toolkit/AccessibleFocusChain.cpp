/*
 * Builds the Tab order by walking the widget tree depth first and sorting each container's
 * children by top edge, then left edge. NextInFocusChain rebuilds this chain on every call and
 * steps round it.
 */
#include "ui/toolkit/AccessibleFocusChain.h"

#include <QWidget>

#include <algorithm>

namespace vy {
namespace {

bool TakesTab(const QWidget& w)
{
    // isVisible needs every ancestor shown; widgets with a focus proxy are left out.
    return (w.focusPolicy() & Qt::TabFocus) && !w.focusProxy() && w.isEnabled() && w.isVisible();
}

void Collect(QWidget* parent, std::vector<QWidget*>& chain)
{
    std::vector<QWidget*> children;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Hidden children and separate windows are skipped together with everything inside them.
        if (w && !w->isWindow() && !w->isHidden())
            children.push_back(w);
    }
    // The stable sort keeps creation order for children at the same position.
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        const QRect ra = a->geometry();
        const QRect rb = b->geometry();
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    for (QWidget* w : children) {
        if (TakesTab(*w))
            chain.push_back(w);
        // A container goes before its own controls, which go before its next sibling's.
        Collect(w, chain);
    }
}

} // namespace

std::vector<QWidget*> FocusChain(QWidget* root)
{
    std::vector<QWidget*> chain;
    if (root)
        Collect(root, chain);
    return chain;
}

QWidget* NextInFocusChain(QWidget* root, QWidget* from, bool forward)
{
    const std::vector<QWidget*> chain = FocusChain(root);
    if (chain.empty())
        return nullptr;
    const auto at = std::find(chain.begin(), chain.end(), from);
    if (at == chain.end())
        return forward ? chain.front() : chain.back();
    const auto index = static_cast<size_t>(at - chain.begin());
    const size_t n = chain.size();
    // Adding n before subtracting keeps size_t from wrapping: with 3 controls, backward from index
    // 0 gives index 2.
    return chain[forward ? (index + 1) % n : (index + n - 1) % n];
}

} // namespace vy
