/*
 * Runs a layout-built window as a modal dialog. DoModal creates it if needed, sends WM_INITDIALOG,
 * shows it and spins a nested QEventLoop, kept in m_loop, until EndDialog stores the result and
 * quits that loop. OK and Cancel commands, the Escape key and a close request all reach OnOK or
 * OnCancel, which by default call EndDialog. EndModalDialogs walks the top-level widgets to end
 * running dialogs together. A QPointer guard makes DoModal return -1 if the dialog is deleted
 * during initialisation or while its loop runs.
 */
#include "ui/toolkit/HostDialog.h"

#include "ui/toolkit/UiApp.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vy {

SHostDialog::SHostDialog(std::string layoutName, QWidget* owner)
    : SHostWnd(std::move(layoutName), owner)
{
}

SHostDialog::~SHostDialog()
{
    // If the dialog is deleted while DoModal's loop runs, that loop would otherwise keep spinning;
    // quitting it lets DoModal return, where the guard yields -1.
    if (m_loop)
        m_loop->quit();
}

int SHostDialog::DoModal(QWidget* owner)
{
    if (!IsCreated() && !Create())
        return -1;
    m_ended = false;
    m_result = 0;
    QPointer<SHostDialog> alive(this);
    SendMessage(WM_INITDIALOG, 0, 0);
    // A WM_INITDIALOG handler may delete the dialog, so no member is touched after that.
    if (!alive)
        return -1;
    // EndDialog called during initialisation sets m_ended before any loop exists, so the dialog is
    // never shown.
    if (m_ended) {
        DestroyWindow();
        return m_result;
    }
    // Modal to the window it belongs to, not to the whole program: the tray
    // icon and its menu stay usable while a dialog is open.
    QWidget* blocked = owner ? owner : parentWidget();
    if (blocked) {
        setWindowModality(Qt::WindowModal);
        if (!parentWidget()) {
            winId();
            if (QWindow* window = windowHandle())
                window->setTransientParent(blocked->window()->windowHandle());
        }
    } else {
        setWindowModality(Qt::ApplicationModal);
    }
    CenterWindow(blocked);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    if (!alive)
        return -1;
    m_loop = nullptr;
    DestroyWindow();
    return m_result;
}

void SHostDialog::EndModalDialogs(int code)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<SHostDialog*>(widget); dialog && dialog->IsModalRunning())
            dialog->EndDialog(code);
        else if (auto* standard = qobject_cast<QDialog*>(widget); standard && standard->isVisible())
            standard->reject(); // a file dialog
    }
}

void SHostDialog::EndDialog(int code)
{
    m_result = code;
    m_ended = true;
    if (m_loop)
        m_loop->quit();
}

bool SHostDialog::OnUiEvent(CUiEvent& event)
{
    if (event.Id() == EventCmd::kId) {
        if (event.IdFrom() == IDOK) {
            OnOK();
            return true;
        }
        if (event.IdFrom() == IDCANCEL) {
            OnCancel();
            return true;
        }
    }
    return SHostWnd::OnUiEvent(event);
}

QColor SHostDialog::FrameColor() const
{
    if (QColor own = SHostWnd::FrameColor(); own.isValid())
        return own;
    return CUiApp::Instance().FrameColor();
}

void SHostDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    SHostWnd::keyPressEvent(event);
}

} // namespace vy
