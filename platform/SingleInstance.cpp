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
#include <filesystem>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vy {

namespace {

constexpr int kConnectDeadlineMs = 5000;
constexpr int kReplyDeadlineMs = 3000;
// A request is a short line; a peer sending more without a line end is
// dropped rather than buffered.
constexpr qint64 kMaxRequestBytes = 256;

// The user id at the other end of a connected local socket; -1 when unknown.
long PeerUid(qintptr fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

bool IsOwnUid(long uid)
{
    return uid == static_cast<long>(::getuid());
}

// `folder` inside `root`, made when missing: a real folder (not a link) of
// this user that nobody else may enter. Empty when someone else owns it.
std::string PrivateFolderIn(const std::string& root)
{
    if (root.empty())
        return {};
    const std::string folder = root + "/vyaudio-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        VY_LOG("cannot make %s: %s", folder.c_str(), std::strerror(errno));
        return {};
    }
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        VY_LOG("%s is not a folder of this user: not used", folder.c_str());
        return {};
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        VY_LOG("cannot make %s private: %s", folder.c_str(), std::strerror(errno));
        return {};
    }
    return folder;
}

std::string CacheRoot()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return cache;
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.cache" : std::string();
}

} // namespace

std::string CSingleInstance::DefaultFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat st { };
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
            return runtime;
        VY_LOG("XDG_RUNTIME_DIR %s is not a private folder of this user: not used", runtime);
    }
    // The shared temporary folder is open to every user: only a folder of
    // our own inside it. Someone else may have taken its name first; the
    // user's cache folder is out of their reach.
    std::string folder = PrivateFolderIn(QDir::tempPath().toStdString());
    if (folder.empty()) {
        const std::string cache = CacheRoot();
        std::error_code error;
        if (!cache.empty())
            std::filesystem::create_directories(cache, error);
        folder = PrivateFolderIn(cache);
    }
    return folder;
}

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
        const long uid = PeerUid(peer->socketDescriptor());
        if (!IsOwnUid(uid)) {
            VY_LOG("a request from user %ld on %s is refused", uid, socketPath.c_str());
            peer->abort();
            peer->deleteLater();
            return;
        }
        // What Qt buffers for the peer stays small whatever it sends.
        peer->setReadBufferSize(kMaxRequestBytes);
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
            if (peer->bytesAvailable() >= kMaxRequestBytes) {
                VY_LOG("a request on %s is longer than any request: the peer is dropped", socketPath.c_str());
                peer->abort();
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

    // Asks the running instance to show itself; true when it answered. A
    // process of another user at the socket is never taken for it.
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
        if (const long uid = PeerUid(socket.socketDescriptor()); !IsOwnUid(uid)) {
            VY_LOG("%s is served by user %ld, not by this user's instance", socketPath.c_str(), uid);
            return false;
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
    if (folder.empty())
        VY_LOG("no private folder for the instance socket: every start runs on its own");
    else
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
    if (m_impl->server || m_impl->socketPath.empty())
        return true;
    // The lock decides between processes started at the same moment and dies
    // with its owner, so a crashed owner never blocks the next start.
    const std::string lockPath = m_impl->socketPath + ".lock";
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st { };
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::getuid())) {
        // Another user's lock says nothing about this user's instance.
        VY_LOG("%s belongs to another user: not taken for a running instance", lockPath.c_str());
        ::close(fd);
        fd = -1;
    } else if (fd < 0) {
        VY_LOG("cannot open %s: %s", lockPath.c_str(), std::strerror(errno));
    }
    if (fd < 0) {
        // Without the lock: whoever of this user answers on the socket owns
        // the name.
        if (m_impl->AskRunningInstance())
            return false;
        if (!m_impl->Listen())
            VY_LOG("running without the show-request socket");
        return true;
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
