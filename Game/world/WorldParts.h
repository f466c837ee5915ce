#pragma once

// Puts the world's script classes (the links) in their places of the script
// host's table; before the script host starts.
void InstallWorldParts();
