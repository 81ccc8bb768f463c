#include "Main/program.h"

#include "Main/main_form.h"

namespace gen = talmir::generator;

Program::Program(Windows windows, gen::PostToMain post)
    : generator_(windows.generation, std::move(post)),
      divisor_(windows.divisor, generator_.control(), generator_.worker()),
      pattern_(windows.pattern, divisor_, generator_.worker()) {}

Program::Program(TMainForm& form)
    : Program({form.windows(), form.windows(), form.windows()},
              [&form](std::function<void()> call) { form.post(std::move(call)); }) {}
