// Every interface test draws text with the fonts that scripts/setup installs and no others (see
// tests/data/ui/fonts.conf), so pictures compared with golden images do not depend on whatever other
// fonts a machine has. Runs before main, hence before fontconfig first loads its configuration. A
// FONTCONFIG_FILE already in the environment is left alone.

#include <cstdlib>

namespace {

const bool fonts_pinned = [] { return setenv("FONTCONFIG_FILE", VERDANTIA_TEST_DATA_DIR "/ui/fonts.conf", 0) == 0; }();

}  // namespace
