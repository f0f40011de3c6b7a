#pragma once

#include <string>
#include <vector>

namespace vy {

// The installed product data the user data folder is laid out from: the
// share folder of an install (<prefix>/bin/vyaudio ->
// <prefix>/share/vyaudio/PX40), or the build tree's data when the program
// runs from a build.
class CProductData {
public:
    // Looks next to the executable's folder; "" for the running executable.
    static CProductData Locate(const std::string& exeFolder = {});
    // An explicit product-data root (holding data/res/layout).
    explicit CProductData(std::string root = {});

    bool IsFound() const { return !m_root.empty(); }
    // The folder holding data/ (empty when none was found).
    const std::string& Root() const { return m_root; }
    // Where Locate looked, for the message when nothing was found.
    const std::vector<std::string>& Searched() const { return m_searched; }

    // Lays out data/, data/res/, the UI archive and the effect files into
    // the user data folder. Never overwrites a user's file; a UI archive
    // older than the product's is replaced, the old one kept as
    // "layout.bak". False with `error` set when the folder cannot be made
    // usable.
    bool LayOut(const std::string& userDataFolder, std::string& error) const;

    // What must exist for the program to start.
    static bool IsLaidOut(const std::string& userDataFolder);
    // Whether the user's UI archive opens and holds documents.
    static bool ArchiveOpens(const std::string& userDataFolder);
    // Puts the product's UI archive in the user's place, keeping the user's
    // one as "layout.bak". The new one appears whole or not at all.
    bool ReplaceArchive(const std::string& userDataFolder, std::string& error) const;

private:
    std::string m_root;
    std::vector<std::string> m_searched;
};

} // namespace vy
