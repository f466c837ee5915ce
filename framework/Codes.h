#pragma once

// Names for the framework's integer-coded arguments. The numbers are the ones
// callers have always passed; the names only say what they mean.

// Severity of a report check; reports name it as the comment says.
enum TSeverity : int {
    kCriticalError = 0,  // "Critical error": the engine's limits and missing device objects
    kTrivialError = 1,   // "Trivial error": missing or bad data, a failed lookup or call
    kReport = 2,         // "Report": noted and tolerated
};

// What CDirLoader::Find matches.
enum TFindKey : int {
    kExactExtension = 0,  // the name with its own extension
    kAnyTexture = 1,      // any extension of the texture group, best low-detail variant
    kAnySound = 2,        // any extension of the sound group
};

// Where CDirLoader::Find looks.
enum TFindMode : int {
    kPreferredFirst = 0,    // the preferred directories, then everything
    kPreferredOnly = 1,     // only the preferred directories
    kWithoutPreferred = 2,  // everything, without the preferred pass
};
