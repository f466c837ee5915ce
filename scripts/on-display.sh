#!/bin/sh
# Runs a display test on the X server CTest allotted it (its "display"
# resource, whose id is the display number; see ctest-displays.sh). Without
# one, the test runs on the DISPLAY it was started with.
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAY:-}" ]; then
  id=${CTEST_RESOURCE_GROUP_0_DISPLAY#id:}
  DISPLAY=:${id%%,*}
  export DISPLAY
fi
exec "$@"
