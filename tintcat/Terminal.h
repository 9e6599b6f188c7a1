// Terminal.h: asking the terminal tintcat writes to for its background colour.
#pragma once

#include <chrono>
#include <optional>

#include <tint/Listing.h>

namespace tintcat {

// How long a terminal has to answer: a local one answers in well under a millisecond, one
// over a network in a round trip.
inline constexpr std::chrono::milliseconds AnswerWait{100};

// Asks the terminal open on Fd, read and write, for its background (tint::BackgroundQuestion)
// with echo and line editing off, and reads its answer, one byte at a time so that nothing
// after it is taken from the terminal, for at most Wait. The terminal's settings are put
// back whatever happens. Nothing when it does not answer in time or answers something else.
std::optional<tint::TRgb> AskBackground(int Fd, std::chrono::milliseconds Wait = AnswerWait);

// The background of the controlling terminal, asked through /dev/tty, when standard output
// is that terminal and tintcat runs in its foreground (from the background, changing its
// settings would stop tintcat with SIGTTOU); nothing otherwise.
std::optional<tint::TRgb> AskStdoutBackground();

} // namespace tintcat
