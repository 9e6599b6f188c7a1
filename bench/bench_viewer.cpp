// bench_viewer: how long Tintwise takes to list a file of a million elements, against
// tintcat writing the same listing to /dev/null, and how much memory the listing takes;
// then how promptly the window answers while it lists a large file, and how long finding
// text in that listing takes.
//
//   bench_viewer [--elements=N] [--tintcat=PATH] [--runs=N] [--large-mb=M] [FILE]
//
// Without FILE it writes a synthetic page of at least N elements (default 1,000,000) as
// the window reports them. The window runs under Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Memory is the growth of the process's peak resident set
// over the window's footprint before the run (the kernel's high-water mark, reset first).
//
// Responsiveness: a synthetic page of M MB (default 50) is opened; during the run a timer
// posts input as a user would give it (wheel turns and Page Down on the listing, resizes of
// the window) and, halfway through the file, Esc. Every event the application handles is
// timed from the start of its handling to its end, and every posted input from its posting
// to the end of its handling; a second timer, due every 5 ms, notes how late it fires, which
// catches any stall between events too.
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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

// Processor time, user and system, of the process (Who = RUSAGE_SELF) or of its children
// waited for (RUSAGE_CHILDREN), in seconds.
double CpuSeconds(int Who) {
  rusage Usage{};
  getrusage(Who, &Usage);
  const auto Of = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
  };
  return Of(Usage.ru_utime) + Of(Usage.ru_stime);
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

// Times every event the application handles, and posted input from its posting on.
class TTimedApplication : public tintwise::TApplication {
public:
  using tintwise::TApplication::TApplication;

  // Posts Event to Receiver, noting when.
  void PostInput(QObject* Receiver, QEvent* Event) {
    FPosted[Event] = Clock::now();
    QCoreApplication::postEvent(Receiver, Event);
  }

  bool Measuring = false;
  double LongestEvent = 0; // seconds
  int LongestEventType = 0;
  std::vector<double> InputLatencies;

protected:
  bool notify(QObject* Receiver, QEvent* Event) override {
    if (!Measuring || FDepth > 0)
      return Notify(Receiver, Event);
    const auto Start = Clock::now();
    const auto Posted = FPosted.find(Event);
    const bool Input = Posted != FPosted.end();
    const auto PostedAt = Input ? Posted->second : Start;
    if (Input)
      FPosted.erase(Posted);
    const int Type = Event->type(); // the event may be gone once handled
    const bool Result = Notify(Receiver, Event);
    const auto End = Clock::now();
    if (Seconds(End - Start) > LongestEvent) {
      LongestEvent = Seconds(End - Start);
      LongestEventType = Type;
    }
    if (Input)
      InputLatencies.push_back(Seconds(End - PostedAt));
    return Result;
  }

private:
  bool Notify(QObject* Receiver, QEvent* Event) {
    ++FDepth;
    const bool Result = tintwise::TApplication::notify(Receiver, Event);
    --FDepth;
    return Result;
  }

  int FDepth = 0;
  std::unordered_map<QEvent*, Clock::time_point> FPosted;
};

// Resizes a window on a TResize event, as when the user drags its edge.
class TResizer : public QObject {
public:
  static constexpr auto ResizeType = static_cast<QEvent::Type>(QEvent::User + 1);
  struct TResize : QEvent {
    explicit TResize(QSize ASize) : QEvent(ResizeType), Size(ASize) {}
    QSize Size;
  };
  explicit TResizer(QWidget& Window) : FWindow(Window) {}
  bool event(QEvent* Event) override {
    if (Event->type() != ResizeType)
      return QObject::event(Event);
    FWindow.resize(static_cast<TResize*>(Event)->Size);
    return true;
  }

private:
  QWidget& FWindow;
};

// Waits for the form's run to end, the event loop running meanwhile.
void WaitForRun(const tintwise::TFormMain& Form) {
  while (Form.Running())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents(); // and painted
}

// Opens File in Form and gives the window input all through the run, Esc halfway.
void MeasureResponsiveness(TTimedApplication& App, tintwise::TFormMain& Form,
                           const std::string& File, double FileMB) {
  tintwise::TRichEdit& View = *Form.RichEdit;
  constexpr int Beat = 5; // ms
  double LatestBeat = 0;
  auto LastBeat = Clock::now();
  QTimer Heartbeat;
  Heartbeat.setTimerType(Qt::PreciseTimer);
  Heartbeat.setInterval(Beat);
  QObject::connect(&Heartbeat, &QTimer::timeout, [&] {
    const auto Now = Clock::now();
    LatestBeat = std::max(LatestBeat, Seconds(Now - LastBeat) - Beat / 1000.0);
    LastBeat = Now;
  });

  TResizer Resizer(Form);
  int Scrolls = 0, Resizes = 0, Step = 0;
  Clock::time_point EscAt{}, StartedAt{};
  double EscAtShare = 0;
  std::size_t LinesAtEsc = 0;
  QTimer Input;
  Input.setInterval(10);
  QObject::connect(&Input, &QTimer::timeout, [&] {
    if (!Form.Running())
      return;
    const double Share = static_cast<double>(Form.prg_Run->value()) / 1000.0;
    if (EscAt == Clock::time_point{} && Share >= 0.5) {
      EscAt = Clock::now();
      EscAtShare = Share;
      LinesAtEsc = View.LineCount();
      App.PostInput(&View, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      return;
    }
    switch (Step++ % 4) {
    case 0:
    case 2: {
      const QPointF At(20, 20);
      App.PostInput(View.viewport(),
                    new QWheelEvent(At, View.viewport()->mapToGlobal(At), QPoint(), QPoint(0, -120),
                                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
      ++Scrolls;
      break;
    }
    case 1:
      App.PostInput(&View, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
      ++Scrolls;
      break;
    case 3:
      App.PostInput(&Resizer,
                    new TResizer::TResize(Form.width() == 640 ? QSize(800, 600) : QSize(640, 480)));
      ++Resizes;
      break;
    }
  });

  App.InputLatencies.clear();
  App.LongestEvent = 0;
  App.Measuring = true;
  Heartbeat.start();
  Input.start();
  StartedAt = Clock::now();
  // Opened from an event, as the file dialog's click does, so that the time the click
  // holds the window is measured too.
  bool Opened = false;
  QMetaObject::invokeMethod(
      &Form,
      [&] {
        Form.OpenFile(QString::fromStdString(File));
        Opened = true;
      },
      Qt::QueuedConnection);
  while (!Opened || Form.Running())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const auto EndedAt = Clock::now();
  QCoreApplication::processEvents();
  Input.stop();
  Heartbeat.stop();
  App.Measuring = false;

  std::vector<double> L = App.InputLatencies;
  std::sort(L.begin(), L.end());
  const double Longest = std::max({App.LongestEvent, L.empty() ? 0.0 : L.back(), LatestBeat});
  std::printf("responsive %.1f MB file, run of %.2f s", FileMB, Seconds(EndedAt - StartedAt));
  if (EscAt != Clock::time_point{})
    std::printf(", stopped by Esc at %.0f%% of the file: %zu lines listed then, %zu kept\n",
                EscAtShare * 100, LinesAtEsc, View.LineCount());
  else
    std::printf(", over before Esc: %zu lines\n", View.LineCount());
  std::printf("           input (%d scrolls, %d resizes, Esc) answered within %.1f ms at most, "
              "median %.1f ms\n",
              Scrolls, Resizes, L.empty() ? 0.0 : L.back() * 1e3,
              L.empty() ? 0.0 : L[L.size() / 2] * 1e3);
  std::printf("           longest any event took %.1f ms (%s); a %d ms timer fired "
              "at most %.1f ms late\n",
              App.LongestEvent * 1e3,
              QMetaEnum::fromType<QEvent::Type>().valueToKey(App.LongestEventType), Beat,
              LatestBeat * 1e3);
  if (EscAt != Clock::time_point{})
    std::printf("           Esc to the run's end %.1f ms\n", Seconds(EndedAt - EscAt) * 1e3);
  std::printf("           longest the window took to answer: %.1f ms (goal: under 100 ms)\n",
              Longest * 1e3);
}

// Finds text in a listed file: a text that is not there (every line searched) and one that
// is, both ways.
void MeasureFind(tintwise::TRichEdit& View) {
  const auto Time = [&](std::string_view Text, bool Backward, int Times) {
    double Best = -1;
    for (int I = 0; I < Times; ++I) {
      View.ClearMatch();
      View.verticalScrollBar()->setValue(0);
      const auto Start = Clock::now();
      (void)View.Find(Text, Backward);
      const double T = Seconds(Clock::now() - Start);
      Best = Best < 0 ? T : std::min(Best, T);
    }
    return Best;
  };
  const double Absent = Time("no such text anywhere", false, 3);
  const double AbsentShort = Time("zq", false, 3);
  const double Backward = Time("NO SUCH TEXT ANYWHERE", true, 3);
  std::printf("find       over %zu lines (%.1f MB held): a text that is not there %.1f ms "
              "(2 letters: %.1f ms, backward: %.1f ms)\n",
              View.LineCount(), static_cast<double>(View.Lines().Allocated()) / 1e6, Absent * 1e3,
              AbsentShort * 1e3, Backward * 1e3);
}

} // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TTimedApplication App(argc, argv);
  tintwise::Application->Initialize();
  // The window keeps its choices in a folder of the benchmark's own, not the user's.
  const QTemporaryDir Settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings.path());

  std::size_t Wanted = 1000000;
  std::size_t LargeMB = 50;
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
    else if (Arg.rfind("--large-mb=", 0) == 0)
      LargeMB = std::strtoull(argv[I] + 11, nullptr, 10);
    else if (Arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: bench_viewer [--elements=N] [--tintcat=PATH] [--runs=N] "
                           "[--large-mb=M] [FILE]\n");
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
  double CatCpu = -1; // the processor time of the best run
  if (!Tintcat.empty() && QFileInfo::exists(QString::fromStdString(Tintcat))) {
    for (int R = 0; R < Runs; ++R) {
      const double Cpu = CpuSeconds(RUSAGE_CHILDREN);
      const double T = RunTintcat(Tintcat, File);
      if (T >= 0 && (BestCat < 0 || T < BestCat)) {
        BestCat = T;
        CatCpu = CpuSeconds(RUSAGE_CHILDREN) - Cpu;
      }
    }
  }
  if (BestCat >= 0)
    std::printf("tintcat   %.3f s  (best of %d, FILE > /dev/null; processor %.3f s)\n", BestCat,
                Runs, CatCpu);
  else
    std::printf("tintcat   not run (give --tintcat=PATH)\n");

  double BestView = -1;
  double FirstView = -1;
  double FirstCpu = -1; // the processor time of the first run, both threads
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
      const double Cpu = CpuSeconds(RUSAGE_SELF);
      if (R == 0)
        Form.OpenFile(QString::fromStdString(File)); // as if chosen in the dialog
      else
        Form.btn_Report->click();
      WaitForRun(Form);
      const double T = Seconds(Clock::now() - Start);
      if (R == 0) {
        FirstView = T;
        FirstCpu = CpuSeconds(RUSAGE_SELF) - Cpu;
        if (PeakReset)
          Growth = StatusBytes("VmHWM") - Before;
      }
      if (BestView < 0 || T < BestView)
        BestView = T;
    }
    ViewLines = Form.RichEdit->LineCount();
    std::printf("Tintwise  %.3f s  (best of %d; first run, file opened: %.3f s, processor %.3f s), "
                "%zu lines shown\n",
                BestView, Runs, FirstView, FirstCpu, ViewLines);
    std::printf("          listing store %.1f MB, element places %.1f MB\n",
                static_cast<double>(Form.RichEdit->Lines().Allocated()) / 1e6,
                static_cast<double>(Form.Places().Allocated()) / 1e6);
  }
  // The first run is the one a user sees: the file just opened, the listing's stores built in
  // fresh memory. Its goals: at most 1.5 times tintcat's time, at most twice its processor
  // time, and twice the file in memory.
  if (BestCat > 0)
    std::printf(
        "ratio     first run %.2f x tintcat's time (goal: at most 1.5, %s), best run %.2f x\n",
        FirstView / BestCat, FirstView / BestCat <= 1.5 ? "met" : "NOT met", BestView / BestCat);
  if (CatCpu > 0 && FirstCpu >= 0)
    std::printf("          first run %.2f x tintcat's processor time (goal: at most 2, %s)\n",
                FirstCpu / CatCpu, FirstCpu / CatCpu <= 2 ? "met" : "NOT met");
  if (Growth >= 0) {
    const double Ratio = static_cast<double>(Growth) / 1e6 / FileMB;
    std::printf("memory    peak grew %.1f MB during the first run = %.2f x the file (goal: at most "
                "2, %s)\n",
                static_cast<double>(Growth) / 1e6, Ratio, Ratio <= 2 ? "met" : "NOT met");
  }

  if (LargeMB > 0) {
    const std::string Large =
        QFile::encodeName(Dir.filePath(QStringLiteral("large.html"))).toStdString();
    {
      const std::string Page = qzbench::SyntheticHtml(LargeMB * 1000000);
      std::ofstream(Large, std::ios::binary)
          .write(Page.data(), static_cast<std::streamsize>(Page.size()));
    }
    tintwise::TFormMain Form;
    Form.show();
    if (!QTest::qWaitForWindowExposed(&Form))
      return 1;
    MeasureResponsiveness(App, Form, Large, static_cast<double>(LargeMB));
    Form.btn_Report->click(); // the whole file this time
    WaitForRun(Form);
    MeasureFind(*Form.RichEdit);
  }
  return 0;
}
