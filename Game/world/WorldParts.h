#pragma once

// Puts the world's script classes (links, active areas and points) in their
// places of the script host's table, and the character skin drawing, shadow
// root and shadow resources in place for the game; before the script host
// starts.
void InstallWorldParts();
