#include "Main/program.h"

namespace gen = talmir::generator;

Program::Program(Windows windows, gen::PostToMain post)
    : generator_(windows.generation, std::move(post)),
      divisor_(windows.divisor, generator_.control(), generator_.worker()),
      pattern_(windows.pattern, divisor_, generator_.worker()) {}

Program::Program(FormWindows& windows, gen::PostToMain post)
    : Program(Windows{windows, windows, windows}, std::move(post)) {}
