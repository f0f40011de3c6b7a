#pragma once

#include <QString>

#include <string>

namespace vy {

// Where a file dialog opens: the folder of the file last chosen in it, else
// the user's Music folder (XDG_MUSIC_DIR), else the home folder.
class CDialogFolder {
public:
    QString Start() const;
    void Remember(const std::string& chosenFile);

private:
    std::string m_last;
};

} // namespace vy
