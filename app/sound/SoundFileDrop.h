#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vy {

// Takes files dropped onto a widget (and its children): a drag that carries
// local files is accepted over it, and the files' paths are handed on once
// the drop has finished, so that the handler may open dialogs while the
// dragging program is already free again.
class CSoundFileDrop : public QObject {
public:
    using Handler = std::function<void(const std::vector<std::string>& paths)>;
    CSoundFileDrop(QWidget& target, Handler handler);

    // The local files a drag carries, in its order.
    static std::vector<std::string> LocalFiles(const class QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
    std::vector<std::string> m_files; // of the drag over the widget now
};

} // namespace vy
