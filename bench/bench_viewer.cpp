// bench_viewer: how long Tintwise takes to list a file of a million elements, against
// tintcat writing the same listing to /dev/null, and how much memory the listing takes.
//
//   bench_viewer [--elements=N] [--tintcat=PATH] [--runs=N] [FILE]
//
// Without FILE it writes a synthetic page of at least N elements (default 1,000,000) as
// the window reports them. The window runs under Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Memory is the growth of the process's peak resident set
// over the window's footprint before the run (the kernel's high-water mark, reset first).
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <qzhtml/qzHtmlParser.h>

#include "Unit1.h"
#include "synthetic_html.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

// A field of /proc/self/status, in bytes.
long long StatusBytes(std::string_view Field) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.compare(0, Field.size(), Field) == 0 && Line[Field.size()] == ':')
      return std::atoll(Line.c_str() + Field.size() + 1) * 1024;
  return -1;
}

bool ResetPeak() {
  std::ofstream ClearRefs("/proc/self/clear_refs");
  ClearRefs << "5";
  return static_cast<bool>(ClearRefs.flush());
}

struct TStringSource {
  std::string_view Text;
  std::size_t Pos = 0;
  std::uint8_t Next() { return Pos < Text.size() ? static_cast<std::uint8_t>(Text[Pos++]) : 0; }
};

// Elements the window reports in Html, with the switches its description stores.
std::size_t CountElements(const std::string& Html, std::size_t& Lines) {
  qzhtml::THtmlReporter R;
  R.SetReportASPs(true);
  TStringSource Source{Html};
  R.OnReadAnsiChar = qzhtml::Bind<&TStringSource::Next>(Source);
  R.StartParsing();
  std::size_t N = 0;
  Lines = 0;
  while (R.ReadElement()) {
    ++N;
    Lines += R.ElementKind() == qzhtml::ekScript || R.ElementKind() == qzhtml::ekStyle ? 2u : 1u;
  }
  return N;
}

double RunTintcat(const std::string& Tintcat, const std::string& File) {
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  std::string Arg0 = Tintcat, Arg1 = File;
  char* Argv[] = {Arg0.data(), Arg1.data(), nullptr};
  const auto Start = Clock::now();
  pid_t Pid = 0;
  int Status = 0;
  if (posix_spawn(&Pid, Tintcat.c_str(), &Actions, nullptr, Argv, environ) != 0 ||
      waitpid(Pid, &Status, 0) < 0 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    posix_spawn_file_actions_destroy(&Actions);
    return -1;
  }
  posix_spawn_file_actions_destroy(&Actions);
  return Seconds(Clock::now() - Start);
}

} // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  tintwise::TApplication App(argc, argv);
  tintwise::Application->Initialize();

  std::size_t Wanted = 1000000;
  int Runs = 3;
  std::string Tintcat = TINTWISE_TINTCAT;
  std::string File;
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg.rfind("--elements=", 0) == 0)
      Wanted = std::strtoull(argv[I] + 11, nullptr, 10);
    else if (Arg.rfind("--tintcat=", 0) == 0)
      Tintcat = argv[I] + 10;
    else if (Arg.rfind("--runs=", 0) == 0)
      Runs = std::max(1, std::atoi(argv[I] + 7));
    else if (Arg.rfind("--", 0) == 0) {
      std::fprintf(stderr,
                   "usage: bench_viewer [--elements=N] [--tintcat=PATH] [--runs=N] [FILE]\n");
      return 2;
    } else
      File = argv[I];
  }

  QTemporaryDir Dir;
  std::string Html;
  if (File.empty()) {
    // Grow the page until it holds the elements wanted.
    std::size_t Bytes = Wanted * 24;
    std::size_t Lines = 0;
    for (;;) {
      Html = qzbench::SyntheticHtml(Bytes);
      const std::size_t N = CountElements(Html, Lines);
      if (N >= Wanted)
        break;
      Bytes = static_cast<std::size_t>(static_cast<double>(Bytes) * static_cast<double>(Wanted) /
                                       static_cast<double>(N) * 1.01) +
              1;
    }
    File = QFile::encodeName(Dir.filePath(QStringLiteral("million.html"))).toStdString();
    std::ofstream(File, std::ios::binary)
        .write(Html.data(), static_cast<std::streamsize>(Html.size()));
  } else {
    std::ifstream In(File, std::ios::binary);
    Html.assign(std::istreambuf_iterator<char>(In), {});
  }
  std::size_t Lines = 0;
  const std::size_t Elements = CountElements(Html, Lines);
  const double FileMB = static_cast<double>(Html.size()) / 1e6;
  std::printf("file      %s\n          %.1f MB, %zu elements, %zu listing lines\n", File.c_str(),
              FileMB, Elements, Lines);
  Html = {};

  double BestCat = -1;
  if (!Tintcat.empty() && QFileInfo::exists(QString::fromStdString(Tintcat))) {
    for (int R = 0; R < Runs; ++R) {
      const double T = RunTintcat(Tintcat, File);
      if (T >= 0 && (BestCat < 0 || T < BestCat))
        BestCat = T;
    }
  }
  if (BestCat >= 0)
    std::printf("tintcat   %.3f s  (best of %d, FILE > /dev/null)\n", BestCat, Runs);
  else
    std::printf("tintcat   not run (give --tintcat=PATH)\n");

  double BestView = -1;
  double FirstView = -1;
  long long Growth = -1;
  std::size_t ViewLines = 0;
  {
    tintwise::TFormMain Form;
    Form.show();
    if (!QTest::qWaitForWindowExposed(&Form))
      return 1;
    const long long Before = StatusBytes("VmRSS");
    const bool PeakReset = ResetPeak();
    for (int R = 0; R < Runs; ++R) {
      const auto Start = Clock::now();
      if (R == 0)
        Form.OpenFile(QString::fromStdString(File)); // as if chosen in the dialog
      else
        Form.btn_Report->click();
      QCoreApplication::processEvents(); // and painted
      const double T = Seconds(Clock::now() - Start);
      if (R == 0) {
        FirstView = T;
        if (PeakReset)
          Growth = StatusBytes("VmHWM") - Before;
      }
      if (BestView < 0 || T < BestView)
        BestView = T;
    }
    ViewLines = Form.RichEdit->LineCount();
    std::printf("Tintwise  %.3f s  (best of %d; first run, file opened: %.3f s), %zu lines shown\n",
                BestView, Runs, FirstView, ViewLines);
    std::printf("          listing store %.1f MB\n",
                static_cast<double>(Form.RichEdit->Lines().Allocated()) / 1e6);
  }
  if (BestCat > 0)
    std::printf("ratio     %.2f x tintcat's time, first run %.2f x (goal: at most 3)\n",
                BestView / BestCat, FirstView / BestCat);
  if (Growth >= 0)
    std::printf(
        "memory    peak grew %.1f MB during the first run = %.2f x the file (goal: at most 4)\n",
        static_cast<double>(Growth) / 1e6, static_cast<double>(Growth) / 1e6 / FileMB);
  return 0;
}
