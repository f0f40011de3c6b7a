/*
 * Runs the emulator's foreground loop and loads product definitions into its state.
 * LoadDefinitions reads from a DATA folder when one is given; otherwise it opens an archive,
 * either the explicit path or a default under the user data folder. It loads the defaults inside
 * the server's WithState and returns a description of the source, or an empty string on failure.
 * RunConsole polls a signalfd and standard input together: SIGUSR1 steps one knob parameter, any
 * other signal in the set ends the loop, and each line of input runs as a console command whose
 * reply is printed. A signalfd only receives signals that are blocked, so the caller must block
 * the set before calling.
 */
#include "Console.h"

#include "base/UserFolders.h"
#include "emu/EmuConsole.h"
#include "emu/EmuDefaults.h"
#include "emu/EmuServer.h"
#include "model/ArchiveResourceProvider.h"
#include "model/FolderResourceProvider.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The knob cycles from 0 up to this value and then wraps: 99 becomes 100, and 100 (or anything
// above) becomes 0.
constexpr int kKnobTop = 100;

void Print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    // Flushing each reply makes it appear at once even when stdout is a pipe and not a terminal.
    std::fflush(stdout);
}

} // namespace

std::string LoadDefinitions(vy::emu::CEmuServer& server, const std::string& archive, const std::string& dataDir)
{
    std::unique_ptr<vy::IResourceProvider> resources;
    std::string description;
    if (!dataDir.empty()) {
        resources = std::make_unique<vy::CFolderResourceProvider>(dataDir, "DATA");
        description = "folder " + dataDir;
    } else {
        // Without an archive argument, the layout archive under the user data folder is used.
        const std::string path = archive.empty() ? (vy::UserDataFolder() + "/data/res/layout") : archive;
        auto provider = std::make_unique<vy::CArchiveResourceProvider>();
        if (!provider->Open(path))
            return {};
        description = "archive " + path;
        resources = std::move(provider);
    }
    const bool loaded
        = server.WithState([&](vy::emu::SEmuState& state) { return vy::emu::LoadProductDefaults(state, *resources); });
    if (!loaded)
        return {};
    return description;
}

int RunConsole(vy::emu::CEmuServer& server, const sigset_t& signals, int knobParam)
{
    // SFD_CLOEXEC keeps the descriptor out of any child process.
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("px40-emu: signalfd");
        return 1;
    }
    bool inputOpen = true;
    std::string pending;
    for (;;) {
        // Once input has ended, its entry gets fd -1, which poll skips, so the loop waits on
        // signals alone.
        pollfd entries[2] = { { signalFd, POLLIN, 0 }, { inputOpen ? STDIN_FILENO : -1, POLLIN, 0 } };
        // An interrupted poll is retried; any other poll error leaves the loop, and the function
        // still returns 0.
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("px40-emu: poll");
            break;
        }
        if (entries[0].revents & POLLIN) {
            signalfd_siginfo info {};
            // A short read is ignored and the loop waits again.
            if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo != SIGUSR1)
                    break;
                // The current value is read and the next one computed under WithState; the knob is
                // then turned outside that call.
                const int32_t value = server.WithState([&](vy::emu::SEmuState& state) {
                    const int32_t now = state.params[static_cast<size_t>(knobParam)].Value();
                    return now >= kKnobTop ? 0 : now + 1;
                });
                server.TurnKnob(knobParam, value);
                Print("knob " + std::to_string(knobParam) + " turned to " + std::to_string(value) + "\n");
            }
        }
        // POLLHUP and POLLERR also lead to a read, so a closed input is seen as a zero or negative
        // read result and not as endless wakeups.
        if (inputOpen && (entries[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[1024];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                // No console (end of input): keep serving until a signal.
                inputOpen = false;
                continue;
            }
            // Input can arrive split across reads, so bytes collect in pending, and only complete
            // lines run. For example, "a\nb" runs "a" and keeps "b" until its newline arrives.
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                Print(vy::emu::RunConsoleCommand(server, pending.substr(0, end)));
                pending.erase(0, end + 1);
            }
        }
    }
    ::close(signalFd);
    // Both a stopping signal and a poll error return 0; only a failed signalfd returns 1.
    return 0;
}
