#pragma once

class CDVApp;

// Registers the effect nodes that scene and model files bring: the animated
// sprites of the fires and the weapon trail (node type 103 of item models).
void InstallEffectNodes();

// The gravity effect's shared material follows the game's device resources:
// made again after a reset, let go before one.
void HookEffectDeviceResources(CDVApp& app);
