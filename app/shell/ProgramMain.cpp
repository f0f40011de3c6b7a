/*
 * Holds the program entry point. It answers --help and --version before any GUI exists and joins
 * the arguments into a command line for the host. It then sets the application identity, takes the
 * single-instance lock and initialises the host. PrepareUserData then makes sure the user data
 * folder holds a UI archive that opens, laying it out or repairing it from the installed product
 * data when it can. If it cannot, the message it builds is shown and the program exits with
 * kExitFailed.
 */
#include "app/shell/ProgramMain.h"

#include "app/shell/AppIcon.h"
#include "app/shell/ProductData.h"
#include "app/shell/VYAudioApp.h"
#include "base/Log.h"
#include "base/UserFolders.h"
#include "platform/SingleInstance.h"
#include "ui/toolkit/MessageBox.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace vy {
namespace {

constexpr const char* kUsage = "Usage: vyaudio [-hide] [--verbose] [--help] [--version]\n"
                               "The PX40 sound card's desktop companion: voice effects, sound pads and recording.\n"
                               "Plug the card in and start the program from the application menu or with\n"
                               "\"vyaudio\"; it finds the card by itself. One copy runs at a time: starting it\n"
                               "again shows the window of the running one.\n"
                               "\n"
                               "  -hide      start in the tray without showing the window (when a tray is\n"
                               "             there); the autostart entry the program writes passes it\n"
                               "  --verbose  log routine work too (every parameter written, every sound\n"
                               "             decoded) on standard error; VY_LOG_LEVEL=debug does the same,\n"
                               "             VY_LOG_LEVEL=quiet turns the log off\n"
                               "  --help     show this text and exit\n"
                               "  --version  show the version and exit\n"
                               "\n"
                               "Settings, sounds and recordings are kept in $XDG_DATA_HOME/novarel/PX40\n"
                               "(~/.local/share/novarel/PX40). If the card is plugged in but not found, the\n"
                               "package's udev rule is missing: see \"man vyaudio\".\n";

} // namespace

// Returns true only when the folder is laid out and its archive opens. Otherwise `message`
// explains what is missing and where Locate searched, or why copying or restoring failed.
bool PrepareUserData(const std::string& userDataFolder, std::string& message)
{
    if (userDataFolder.empty()) {
        message = "无法确定用户数据文件夹：HOME 和 XDG_DATA_HOME 都没有指向一个绝对路径。";
        return false;
    }
    // An empty argument makes Locate search next to the running executable.
    CProductData product = CProductData::Locate();
    std::string error;
    // For a folder that is already laid out, refresh errors are only logged and never stop the
    // start.
    if (CProductData::IsLaidOut(userDataFolder)) {
        // Still refresh an outdated UI archive when the product data is at hand.
        if (product.IsFound() && !product.LayOut(userDataFolder, error))
            VY_LOG("%s", error.c_str());
    } else if (!product.IsFound() || !product.LayOut(userDataFolder, error)) {
        message = "程序数据缺失：" + userDataFolder + "/data/res/layout 不存在";
        if (!product.IsFound()) {
            message += "，也没有在以下位置找到安装的程序数据：";
            for (const std::string& place : product.Searched())
                message += "\n  " + place;
            message += "\n请重新安装本程序。";
        } else {
            message += "，且无法从 " + product.Root() + " 复制：" + error;
        }
        return false;
    }
    // Checked even right after a fresh layout, because a copied archive can still fail to open.
    if (CProductData::ArchiveOpens(userDataFolder))
        return true;
    // A damaged archive (an update cut short, a full disk) is laid out again
    // from the product data; the damaged one stays beside it.
    if (product.IsFound() && product.ReplaceArchive(userDataFolder, error)
        && CProductData::ArchiveOpens(userDataFolder)) {
        VY_LOG("the UI archive %s/data/res/layout was damaged: laid out again from %s, the damaged one kept as "
               "layout.bak",
            userDataFolder.c_str(), product.Root().c_str());
        return true;
    }
    message = "界面资源文件 " + userDataFolder + "/data/res/layout 已损坏";
    message += product.IsFound() ? "，且无法从 " + product.Root() + " 恢复：" + error : "，也没有找到安装的程序数据。";
    message += "\n请重新安装本程序。";
    return false;
}

int ProgramMain(int argc, char** argv)
{
    // Flags are scanned before Qt starts, so --help and --version exit without a GUI. Whichever of
    // those two comes first in argv wins, and --verbose takes effect only if neither comes before
    // it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--verbose") == 0)
            SetLogLevel(LogLevel::Debug);
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vyaudio %s\n", kProgramVersion);
            return 0;
        }
    }
    std::string commandLine;
    // Arguments are joined with single spaces: {vyaudio, -hide, --verbose} gives "-hide --verbose"
    // for Run.
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vyaudio"));
    // Desktops match the windows to the installed desktop entry by this id
    // (Wayland) or by the class "vyaudio" (X11, the entry's StartupWMClass).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppId));
    QApplication::setWindowIcon(AppIcon());
    // The program keeps running after its last window closes; it ends only through an explicit
    // quit.
    QApplication::setQuitOnLastWindowClosed(false);

    auto instance = std::make_unique<CSingleInstance>(kSingleInstanceName);
    // If another copy holds the instance lock, this start exits with 0 and opens no window.
    if (!instance->Acquire())
        return 0;

    CVYAudioApp host;
    // The host holds the lock for as long as it runs.
    host.SetSingleInstance(std::move(instance));
    if (!host.Init())
        return kExitFailed;
    std::string message;
    if (!PrepareUserData(host.UserDataFolder(), message)) {
        // The message goes both to standard error and to an ownerless message box.
        std::fprintf(stderr, "vyaudio: %s\n", message.c_str());
        SMessageBox(nullptr, message, "错误", MB_OK | MB_ICONERROR);
        return kExitFailed;
    }
    // Run's result becomes the process exit code.
    return host.Run(commandLine);
}

} // namespace vy
