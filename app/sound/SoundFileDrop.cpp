#include "app/sound/SoundFileDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace vy {

CSoundFileDrop::CSoundFileDrop(QWidget& target, Handler handler)
    : m_handler(std::move(handler))
{
    target.setAcceptDrops(true);
    target.installEventFilter(this);
}

std::vector<std::string> CSoundFileDrop::LocalFiles(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

bool CSoundFileDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        // The files are read once, when the drag comes in: reading them
        // again asks the dragging program each time, and at the drop itself
        // the X selection may no longer give them.
        auto* drag = static_cast<QDropEvent*>(event);
        m_files = LocalFiles(drag->mimeData());
        if (m_files.empty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (m_files.empty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        m_files.clear();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> paths = LocalFiles(drop->mimeData());
        if (paths.empty())
            paths = std::move(m_files);
        m_files.clear();
        if (paths.empty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // After the drop has been answered: the naming dialogs are modal.
        QTimer::singleShot(0, this, [this, paths = std::move(paths)] {
            if (m_handler)
                m_handler(paths);
        });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace vy
