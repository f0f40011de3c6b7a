#include "platform/SingleInstance.h"

#include "base/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vy {

namespace {

constexpr int kConnectDeadlineMs = 5000;
constexpr int kReplyDeadlineMs = 3000;

std::string DefaultFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && QDir(runtime).exists())
        return runtime;
    return QDir::tempPath().toStdString();
}

} // namespace

struct CSingleInstance::Impl {
    std::string socketPath;
    int lockFd = -1;
    QLocalServer* server = nullptr;
    IMessageTarget* target = nullptr;
    int pendingRequests = 0;

    void Deliver()
    {
        if (target)
            target->PostMessage(WMU_APP_NOTIFY, kAppNotifyShowMainWnd, 0);
        else
            ++pendingRequests;
    }

    void Serve(QLocalSocket* peer)
    {
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer]() {
            while (peer->canReadLine()) {
                const QByteArray line = peer->readLine().trimmed();
                if (line == QByteArray::number(static_cast<qulonglong>(kAppNotifyShowMainWnd))) {
                    peer->write("exit\n");
                    peer->flush();
                    Deliver();
                } else {
                    VY_LOG("unknown request from another instance: %s", line.left(64).constData());
                    peer->disconnectFromServer();
                    return;
                }
            }
        });
    }

    bool Listen()
    {
        server = new QLocalServer();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        const QString path = QFile::decodeName(socketPath.c_str());
        // Whatever is at the path was left by a process that ended: the lock
        // says nobody else owns the name.
        QLocalServer::removeServer(path);
        if (!server->listen(path)) {
            VY_LOG("cannot listen on %s: %s", socketPath.c_str(), server->errorString().toLocal8Bit().constData());
            delete server;
            server = nullptr;
            return false;
        }
        QObject::connect(server, &QLocalServer::newConnection, server, [this]() {
            while (QLocalSocket* peer = server->nextPendingConnection())
                Serve(peer);
        });
        return true;
    }

    // Asks the running instance to show itself; true when it answered.
    bool AskRunningInstance() const
    {
        QDeadlineTimer deadline(kConnectDeadlineMs);
        QLocalSocket socket;
        while (true) {
            socket.connectToServer(QFile::decodeName(socketPath.c_str()));
            if (socket.waitForConnected(500))
                break;
            // The owner may still be starting: retry until the deadline.
            if (deadline.hasExpired()) {
                VY_LOG("the running instance does not answer on %s", socketPath.c_str());
                return false;
            }
            QThread::msleep(50);
        }
        socket.write(QByteArray::number(static_cast<qulonglong>(kAppNotifyShowMainWnd)) + "\n");
        socket.flush();
        QDeadlineTimer replyDeadline(kReplyDeadlineMs);
        while (!socket.canReadLine() && !replyDeadline.hasExpired()) {
            if (!socket.waitForReadyRead(static_cast<int>(replyDeadline.remainingTime())))
                break;
        }
        return socket.canReadLine() && socket.readLine().trimmed() == "exit";
    }
};

CSingleInstance::CSingleInstance(std::string name)
    : CSingleInstance(std::move(name), DefaultFolder())
{
}

CSingleInstance::CSingleInstance(std::string name, std::string folder)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->socketPath = folder + "/" + name + "-" + std::to_string(::getuid());
}

CSingleInstance::~CSingleInstance()
{
    Release();
}

const std::string& CSingleInstance::SocketPath() const
{
    return m_impl->socketPath;
}

bool CSingleInstance::Acquire()
{
    if (m_impl->server)
        return true;
    // The lock decides between processes started at the same moment and dies
    // with its owner, so a crashed owner never blocks the next start.
    const std::string lockPath = m_impl->socketPath + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        VY_LOG("cannot open %s: %s", lockPath.c_str(), std::strerror(errno));
        // Without the lock: whoever answers on the socket owns the name.
        if (m_impl->AskRunningInstance())
            return false;
        return m_impl->Listen();
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (!m_impl->AskRunningInstance())
            VY_LOG("another instance holds %s but did not take the show request", lockPath.c_str());
        return false;
    }
    m_impl->lockFd = fd;
    if (!m_impl->Listen())
        VY_LOG("running without the show-request socket");
    return true;
}

void CSingleInstance::SetTarget(IMessageTarget* target)
{
    m_impl->target = target;
    for (; target && m_impl->pendingRequests > 0; --m_impl->pendingRequests)
        m_impl->Deliver();
}

void CSingleInstance::Release()
{
    if (m_impl->server) {
        m_impl->server->close();
        delete m_impl->server;
        m_impl->server = nullptr;
    }
    if (m_impl->lockFd >= 0) {
        ::close(m_impl->lockFd);
        m_impl->lockFd = -1;
    }
}

} // namespace vy
