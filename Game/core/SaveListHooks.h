#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A save file's header as the save lists show it.
struct TSaveListHeader {
    std::string name;
    int64_t time = 0;      // seconds; orders the list
    std::string timeText;  // the date and time as shown
};

// What the load and save screens need of the saved-game layer, which fills it in.
struct TSaveListHooks {
    // The header of a save file; throws when it does not read.
    std::function<TSaveListHeader(const std::string& path)> readHeader;
    // The current local time as the lists show it.
    std::function<std::string()> timeNow;
};
extern TSaveListHooks gSaveListHooks;
