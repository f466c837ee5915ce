#pragma once

// Puts the world's script classes (links, active areas and points) in their
// places of the script host's table; before the script host starts.
void InstallWorldParts();
