/*
 * Makes the test media the current environment's sound and video while it lives, with a scoped
 * environment of its own when none is current, and restores the previous services afterwards.
 */
#include "tests/support/TestMedia.h"

CTestMedia::CTestMedia() : environment(CurrentEnvironment()) {
    if (!environment) {
        ownEnvironment = std::make_unique<TGameEnvironment>();
        scope.emplace(*ownEnvironment);
        environment = ownEnvironment.get();
    }
    previousSound = environment->sound;
    previousVideo = environment->video;
    environment->sound = this;
    environment->video = this;
}

CTestMedia::~CTestMedia() {
    environment->sound = previousSound;
    environment->video = previousVideo;
}
