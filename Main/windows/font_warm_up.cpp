#include "Main/font_warm_up.h"

// The toolkit takes Windows' fonts from the system as it needs them: there
// is no configuration to read ahead.
FontWarmUp::FontWarmUp() = default;

void FontWarmUp::wait() {}

FontWarmUp::~FontWarmUp() = default;
