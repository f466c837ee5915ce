#pragma once

class CDVApp;

// Plugs the game object into the application: its hooks for starting,
// deleting and resetting a game, the running state's frames, its mouse and
// wheel, and what the game asks of the application (gGameHost). The game
// object lives here, one at a time, from "NewGame" until the way back to the
// title screen.
void InstallGame(CDVApp& app);
