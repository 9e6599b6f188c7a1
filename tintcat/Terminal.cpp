#include "Terminal.h"

#include <tint/Themes.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tintcat {

namespace {

// An answer is some 25 bytes and the attributes some 20; more is not a terminal answering.
constexpr std::size_t MaxAnswer = 256;

bool WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t N = ::write(Fd, Bytes.data(), Bytes.size());
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      return false;
    Bytes.remove_prefix(static_cast<std::size_t>(N));
  }
  return true;
}

// While the terminal is raw, the signals that end or stop tintcat wait, so that none
// leaves the shell a terminal without echo; they come once its settings are back.
class TSignalsHeld {
public:
  TSignalsHeld() {
    sigset_t Held;
    sigemptyset(&Held);
    for (const int Signal : {SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGHUP})
      sigaddset(&Held, Signal);
    sigprocmask(SIG_BLOCK, &Held, &FSaved);
  }
  ~TSignalsHeld() { sigprocmask(SIG_SETMASK, &FSaved, nullptr); }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
  sigset_t FSaved;
};

} // namespace

std::optional<tint::TRgb> AskBackground(int Fd, std::chrono::milliseconds Wait) {
  const TSignalsHeld Held;
  termios Saved{};
  if (::tcgetattr(Fd, &Saved) != 0)
    return std::nullopt;
  termios Raw = Saved;
  Raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  Raw.c_cc[VMIN] = 0; // read() never waits: poll() does
  Raw.c_cc[VTIME] = 0;
  // TCSANOW: TCSAFLUSH would throw away keys typed ahead for the shell.
  if (::tcsetattr(Fd, TCSANOW, &Raw) != 0)
    return std::nullopt;
  struct TRestore {
    int Fd;
    const termios& Saved;
    ~TRestore() { ::tcsetattr(Fd, TCSANOW, &Saved); }
  } Restore{Fd, Saved};

  if (!WriteAll(Fd, tint::BackgroundQuestion))
    return std::nullopt;
  using TClock = std::chrono::steady_clock;
  TClock::time_point Deadline = TClock::now() + Wait;
  bool Extended = false;
  std::string Bytes;
  tint::TTermAnswer Answer;
  while (!Answer.Ended && Bytes.size() < MaxAnswer) {
    const auto Left =
        std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    if (Left <= 0) {
      // An answer under way when the time is up gets as long again to end: left half
      // read, its rest would reach the shell.
      if (Bytes.empty() || Extended)
        break;
      Deadline += Wait;
      Extended = true;
      continue;
    }
    pollfd In{Fd, POLLIN, 0};
    const int Ready = ::poll(&In, 1, static_cast<int>(Left));
    if (Ready == 0 || (Ready < 0 && errno == EINTR))
      continue;
    if (Ready < 0 || (In.revents & POLLIN) == 0)
      break;
    char C;
    const ssize_t N = ::read(Fd, &C, 1);
    if (N < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (N <= 0)
      break;
    Bytes += C;
    Answer = tint::ReadTermAnswer(Bytes);
  }
  return Answer.Background;
}

std::optional<tint::TRgb> AskStdoutBackground() {
  // tcgetpgrp() fails on a terminal that is not the controlling one.
  const pid_t Foreground = ::tcgetpgrp(STDOUT_FILENO);
  if (Foreground < 0 || Foreground != ::getpgrp())
    return std::nullopt;
  const int Fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0)
    return std::nullopt;
  const auto Background = AskBackground(Fd);
  ::close(Fd);
  return Background;
}

} // namespace tintcat
