#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Writes the demo world into the data folder: the location table, the zone
// folders and their media. Throws on a file that could not be written.
void WriteDemoWorld(const std::filesystem::path& folder);

// The folders under the data folder the world is written to, which
// "config.cfg" indexes with their subfolders (files at the top of the data
// folder are found without).
std::vector<std::string> DemoWorldFolders();
