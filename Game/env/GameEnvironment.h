#pragma once

#include <string>
#include <vector>

// The services through which the game's parts reach each other, grouped by
// subject. Each interface is declared in the lowest folder that calls it and
// implemented by the folder that owns the thing; the program's assembly
// (Game/app) sets every one of them before the game starts.
class ISoundService;      // Game/media/MediaServices.h: the application
class IVideoService;      // Game/media/MediaServices.h: the application

struct TGameEnvironment {
    // Sound and video: where their files are found, the clock and the device.
    ISoundService* sound = nullptr;
    IVideoService* video = nullptr;
};

// The names of the services that are not set, in the order above.
std::vector<std::string> MissingServices(const TGameEnvironment& environment);
// Throws CInternalError naming every service that is not set.
void CheckEnvironment(const TGameEnvironment& environment);

// The environment the game runs in; null while there is none.
TGameEnvironment* CurrentEnvironment();

// Makes an environment current for its own lifetime; the one before is
// current again after it.
class CEnvironmentScope {
public:
    explicit CEnvironmentScope(TGameEnvironment& environment);
    ~CEnvironmentScope();
    CEnvironmentScope(const CEnvironmentScope&) = delete;
    CEnvironmentScope& operator=(const CEnvironmentScope&) = delete;

private:
    TGameEnvironment* previous;
};

// The services of the current environment. Each throws CInternalError naming
// the service when there is no environment or it lacks the service.
ISoundService& SoundService();
IVideoService& VideoService();
