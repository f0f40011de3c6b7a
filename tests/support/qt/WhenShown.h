#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vy::test {

// Calls `step` on the Qt loop now and then every `intervalMs` until it
// returns true. The pending timer owns the loop; the loop holds only a weak
// link to itself, so nothing is left once it ends (or the loop stops).
inline void RepeatUntil(int intervalMs, std::function<bool()> step)
{
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [step = std::move(step), self, intervalMs] {
        if (step())
            return;
        if (auto again = self.lock())
            QTimer::singleShot(intervalMs, [again] { (*again)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Runs `action` once a visible top-level window of type T is up (a modal
// loop is running then).
template <class T> void WhenShown(std::function<void(T*)> action)
{
    RepeatUntil(5, [action = std::move(action)] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) {
                action(t);
                return true;
            }
        }
        return false;
    });
}

} // namespace vy::test
