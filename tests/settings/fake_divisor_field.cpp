#include "tests/settings/fake_divisor_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace talmir::settings::test {

FakeDivisorField::Positions FakeDivisorField::rightAligned(const std::string& text) {
  EXPECT_LE(text.size(), std::size_t{kPositions}) << "written: \"" << text << "\"";
  Positions next{' ', ' ', ' ', ' ', ' '};
  const std::size_t used = std::min(text.size(), std::size_t{kPositions});
  for (std::size_t i = 0; i < used; ++i) {
    next.at(kPositions - used + i) = text.at(text.size() - used + i);
  }
  return next;
}

void FakeDivisorField::show(const std::string& text) { positions_ = rightAligned(text); }

std::string FakeDivisorField::shown() const {
  std::string text;
  for (const char c : positions_) text += c == ' ' ? '_' : c;
  return text;
}

std::string FakeDivisorField::divisorText() const {
  // Leading empty positions are left out; later ones read as spaces.
  const std::string text(positions_.begin(), positions_.end());
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

void FakeDivisorField::change(const Positions& next) {
  if (next == positions_) return;
  positions_ = next;
  ASSERT_NE(editor_, nullptr);
  ASSERT_LT(nesting_, kMaxNesting) << "the change handler keeps rewriting the field";
  ++nesting_;
  maxNesting_ = std::max(maxNesting_, nesting_);
  editor_->BaudEditChange();
  --nesting_;
}

void FakeDivisorField::type(int position, char digit) {
  ASSERT_TRUE(digit >= '0' && digit <= '9');
  Positions next = positions_;
  next.at(static_cast<std::size_t>(position)) = digit;
  change(next);
}

void FakeDivisorField::clear(int position) {
  Positions next = positions_;
  next.at(static_cast<std::size_t>(position)) = ' ';
  change(next);
}

void FakeDivisorField::clearAll() { change(Positions{' ', ' ', ' ', ' ', ' '}); }

void FakeDivisorField::setDivisorText(const std::string& text) {
  writes_.push_back(text);
  journal_.note("write " + text);
  if (stuck_) return;
  change(rightAligned(text));
}

void FakeDivisorField::setReadout(const std::string& caption) {
  readouts_.push_back(caption);
  journal_.note("readout " + caption);
}

void FakeDivisorField::pressStopButton() {
  ++stopPresses_;
  journal_.note("stop pressed");
}

void FakeDivisorField::showError(std::string_view text, std::string_view caption, std::string_view) {
  journal_.note("error " + std::string(text) + " | " + std::string(caption));
}

}  // namespace talmir::settings::test
