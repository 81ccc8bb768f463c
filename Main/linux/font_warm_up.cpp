#include <fontconfig/fontconfig.h>

#include "Main/font_warm_up.h"

// fontconfig keeps the first configuration loaded and lets the toolkit's own
// FcInit use it; one that comes while this one is still loading loads its own
// and keeps whichever is done first, so there is no race, at worst the work
// twice.
FontWarmUp::FontWarmUp() : reader_([] { FcInit(); }) {}

void FontWarmUp::wait() {
  if (reader_.joinable()) reader_.join();
}

FontWarmUp::~FontWarmUp() { wait(); }
