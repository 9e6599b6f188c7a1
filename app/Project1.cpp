// Project1.cpp: Tintwise, the desktop viewer of an HTML file's elements.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include "Unit1.h"

using tintwise::Application;
using tintwise::FormMain;

namespace {
// The program's own texts, outside any window.
struct TProgram {
  Q_DECLARE_TR_FUNCTIONS(tintwise)
};
} // namespace

int main(int argc, char* argv[]) {
  // Options first, so that --help and --version work without a display.
  QCommandLineParser Options;
  Options.setApplicationDescription(
      TProgram::tr("Lists the elements of an HTML file in a window, coloured by kind."));
  const QCommandLineOption Help = Options.addHelpOption();
  const QCommandLineOption Version = Options.addVersionOption();
  Options.addPositionalArgument(QStringLiteral("file"),
                                TProgram::tr("The HTML file to open at start (optional)."),
                                TProgram::tr("[file]"));
  QStringList Arguments;
  for (int I = 0; I < argc; ++I)
    Arguments << QString::fromLocal8Bit(argv[I]);
  if (!Options.parse(Arguments)) {
    std::fputs(
        qPrintable(TProgram::tr("tintwise: %1\nTry 'tintwise --help'.\n").arg(Options.errorText())),
        stderr);
    return 2;
  }
  // --help-all is an option of its own, not a name of Help. Qt lists its generic options
  // only from a running application, which would want a display: they are named instead.
  const bool HelpAll = Options.isSet(QStringLiteral("help-all"));
  if (Options.isSet(Help) || HelpAll) {
    QString Text =
        Options.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("tintwise"));
    if (HelpAll)
      Text += TProgram::tr("\nQt's generic options are taken too, such as -platform, -display,\n"
                           "-style, -stylesheet, -reverse and -qwindowgeometry.\n");
    std::fputs(qPrintable(Text), stdout);
    return 0;
  }
  if (Options.isSet(Version)) {
    std::puts("tintwise " QZHTML_VERSION);
    return 0;
  }
  const QStringList Files = Options.positionalArguments();
  if (Files.size() > 1) {
    std::fputs(
        qPrintable(TProgram::tr("tintwise: one file at a time, %1 given\n").arg(Files.size())),
        stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fputs(
        qPrintable(TProgram::tr("tintwise: no display to open a window on (DISPLAY is not set); "
                                "run it in a desktop session or under xvfb-run\n")),
        stderr);
    return 1;
  }

  tintwise::TApplication App(argc, argv);
  Application->Initialize();
  QApplication::setApplicationVersion(QStringLiteral(QZHTML_VERSION));
  Application->CreateForm(FormMain);
  if (!Files.isEmpty()) {
    // Opened once the window is up, as if chosen in the dialog.
    const QString FileName = Files.constFirst();
    QMetaObject::invokeMethod(
        FormMain, [FileName] { FormMain->OpenFile(FileName); }, Qt::QueuedConnection);
  }
  return Application->Run();
}
