#pragma once

// Symbols are hidden by default; a deliverable marks its public interface with this.
#define DV_EXPORT __attribute__((visibility("default")))
