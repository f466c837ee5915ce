#pragma once

#include <functional>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "Game/core/Services.h"

// Saving and loading the running game (the environment's "saving"): the
// game's quick save, time-named save, autosave and quick load, the save
// screen's save, the saves read back whole, and the headers the save lists
// show.
class CSaveService : public ISaveService {
public:
    CSaveService();

    void QuickSave() override;
    void SaveNamedByTime() override;
    void AutoSave() override;
    void QuickLoad() override;
    void LoadGameFromScript(const std::string& name) override;
    bool SaveFromMessage(CMessage* message) override;
    std::unique_ptr<ISavedGame> ReadSave(const std::string& path) override;
    std::string ReadSaveName(const std::string& path) override;
    TListHeader ReadListHeader(const std::string& path) override;
    std::string TimeText() override;

    // The file stem of a save made now: its date and time as the lists show
    // them, with ':' made '-', as the system names files.
    std::string TimeStem() const;

    // The local time that names and stamps saves (tests hold it fixed).
    std::function<boost::posix_time::ptime()> now;
};

// A save stem that no save of the folder (ending in '/') has: the stem, else
// the stem with "-2", "-3" ... (two saves in one second).
std::string FreeSaveStem(const std::string& folder, const std::string& stem);
