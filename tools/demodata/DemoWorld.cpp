#include "tools/demodata/DemoWorld.h"

void WriteDemoWorld(const std::filesystem::path& folder) {
    (void)folder;
}

std::vector<std::string> DemoWorldFolders() {
    return {"world"};
}
