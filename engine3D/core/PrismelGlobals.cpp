// The library's globals, built in this order when it is loaded and destroyed
// in reverse when it is unloaded. The framework's objects come first so that
// the log outlives everything that may write to it at unload.

#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/utils/textureManager.h"
#include "framework/LogFile.h"
#include "framework/MessageDispatcher.h"
#include "framework/SubtractiveRandom.h"

CMessageDispatcher gMessageDispatcher;

// Shares "log.txt" with the game's log: opened for appending on the first line.
static CLogFile libraryLog("log.txt", CLogFile::OpenOnFirstWrite{});
CLogFile* gLog = &libraryLog;

constinit CSubtractiveRandom gRandom(-1);

// Constant-initialised: objects of other files register during their own static initialisation.
constinit CGlobalReCreator gGlobalRecreator;

CEngineInterface ei;

// After the log, so its releases at unload still have a log to write to.
CTextureManager globalTexManager;

constinit const D3DXMATRIX identityMatrix(D3DMATRIX{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}});
constinit const D3DXMATRIX nullMatrix(D3DMATRIX{{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}});
constinit const D3DXVECTOR3 nullVector(0, 0, 0);
constinit const D3DXVECTOR3 xVector(1, 0, 0);
constinit const D3DXVECTOR3 yVector(0, 1, 0);
constinit const D3DXVECTOR3 zVector(0, 0, 1);
constinit const D3DXVECTOR3 xyzVector(1, 1, 1);
constinit const D3DXQUATERNION nullRotation(0, 0, 0, -1);
constinit const D3DXQUATERNION nullRotation2(0, 0, 0, 1);
constinit const TScaleValue nullScale{{1, 1, 1}, {0, 0, 0, -1}};
constinit const D3DCOLORVALUE nullColor{0, 0, 0, 0};
constinit const D3DCOLORVALUE fullColor{1, 1, 1, 1};
