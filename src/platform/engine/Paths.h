// Where the program keeps its files: the persistent data folder and the source tree's data.
#pragma once

#include <filesystem>
#include <string>

namespace glimora::engine {

// The persistent data folder. Defaults to $XDG_DATA_HOME/glimora, or ~/.local/share/glimora
// when XDG_DATA_HOME is unset; `setDataDir` overrides it (the --data-dir option).
// The folder is created on first use, readable by its owner only (0700). The executables also
// create every file with owner-only permissions, since the folder holds players' names,
// e-mail addresses and coins.
const std::filesystem::path& dataDir();
void setDataDir(const std::filesystem::path& dir);

// The folder of files shipped with the program (default settings, demo scenario, seed data).
// Defaults to the source tree the program was built from; GLIMORA_SHARE_DIR overrides it.
std::filesystem::path shareDir();

// The folder of assets made when the program is built (the catalogue's preview clips).
// Defaults to the build tree's "assets" folder; GLIMORA_ASSET_DIR overrides it.
std::filesystem::path assetDir();

}  // namespace glimora::engine
