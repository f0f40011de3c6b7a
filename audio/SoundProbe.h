#pragma once

#include <string>

namespace vy {

// Whether the file at `path` is an MP3 sound that plays: it opens and holds
// at least one decodable frame. `error` says why not.
bool IsPlayableMp3(const std::string& path, std::string& error);
// The same for an MP3 or a WAV sound, told apart by content.
bool IsPlayableSound(const std::string& path, std::string& error);

} // namespace vy
