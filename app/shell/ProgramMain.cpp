#include "app/shell/ProgramMain.h"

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

constexpr const char* kUsage = "Usage: vyaudio [--help] [--version]\n"
                               "The PX40 sound card's desktop companion: effects, sound pads and recording.\n"
                               "With no card attached, scripts/run starts an emulated one (see the README).\n"
                               "Other arguments are ignored.\n";

} // namespace

bool PrepareUserData(const std::string& userDataFolder, std::string& message)
{
    if (userDataFolder.empty()) {
        message = "The user data folder cannot be named (HOME and XDG_DATA_HOME are unset).";
        return false;
    }
    if (CProductData::IsLaidOut(userDataFolder)) {
        // Still refresh an outdated UI archive when the product data is at hand.
        CProductData product = CProductData::Locate();
        std::string error;
        if (product.IsFound() && !product.LayOut(userDataFolder, error))
            VY_LOG("%s", error.c_str());
        return true;
    }
    CProductData product = CProductData::Locate();
    std::string error;
    if (product.IsFound() && product.LayOut(userDataFolder, error))
        return true;
    message = "The program's data is missing: " + userDataFolder + "/data/res/layout does not exist";
    if (!product.IsFound()) {
        message += ", and no installed product data was found in:";
        for (const std::string& place : product.Searched())
            message += "\n  " + place;
        message += "\nReinstall the program (cmake --install) to restore it.";
    } else {
        message += ", and it could not be laid out from " + product.Root() + ": " + error;
    }
    return false;
}

int ProgramMain(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vyaudio %s\n", kProgramVersion);
            return 0;
        }
    }
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vyaudio"));
    QApplication::setQuitOnLastWindowClosed(false);

    auto instance = std::make_unique<CSingleInstance>(kSingleInstanceName);
    if (!instance->Acquire())
        return 0;

    CVYAudioApp host;
    host.SetSingleInstance(std::move(instance));
    if (!host.Init())
        return kExitFailed;
    std::string message;
    if (!PrepareUserData(host.UserDataFolder(), message)) {
        std::fprintf(stderr, "vyaudio: %s\n", message.c_str());
        SMessageBox(nullptr, message, "ERROR", MB_OK | MB_ICONERROR);
        return kExitFailed;
    }
    return host.Run(commandLine);
}

} // namespace vy
