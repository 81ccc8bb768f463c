#pragma once
// Centres of the main window's controls, in the window (resources/main_form.ui;
// the settings panel lies at (0, 8)): where a test or a benchmark that drives
// the real program clicks.

#include <QPoint>

namespace talmir::testsupport {

inline constexpr QPoint kStreamButton{262 + 87 / 2, 100 + 22 / 2};
inline constexpr QPoint kSingleButton{262 + 87 / 2, 76 + 22 / 2};
inline constexpr QPoint kReadout{8 + 129 / 2, 8 + 72 + 13 / 2};
// The divisor field's first position.
inline constexpr QPoint kDivisorField{152 + 8, 8 + 48 + 17 / 2};

}  // namespace talmir::testsupport
