// Screenshot.cpp: tintwise_screenshot OUT.png, the picture of the window in docs/: a page in
// Japanese with wide and combining characters, listed, and a word after them found and
// marked. Drawn on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; the page
// needs a font with CJK glyphs (scripts/screenshot installs one).
#include <QCoreApplication>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

#include "Unit1.h"

namespace {

// Wide characters in every kind of element, a fullwidth word beside its ASCII twin, marks
// that combine, and the word to find after them on its line.
constexpr char Page[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"ja\"><head><title>\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\xa9\xe6\xb0\x97"
    "</title>\n"
    "<style>h1 { color: \xe9\x9d\x92; }</style></head>\n"
    "<body>\n"
    "<!-- \xe4\xbb\x8a\xe6\x97\xa5\xe3\x81\xae\xe4\xba\x88\xe5\xa0\xb1 -->\n"
    "<h1>\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\xa9\xe6\xb0\x97</h1>\n"
    "<p class=\"today\">\xe4\xbb\x8a\xe6\x97\xa5\xe3\x81\xaf\xe6\x99\xb4\xe3\x82\x8c\xe3\x81\xa7"
    "\xe3\x81\x99\xe3\x80\x82\xe6\x98\x8e\xe6\x97\xa5\xe3\x81\xaf\xe9\x9b\xa8 forecast "
    "tomorrow</p>\n"
    "<p>\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3 ABC \xe3\x82\xab\xe3\x83\x8a cafe\xcc\x81 "
    "na&iuml;ve</p>\n"
    "<script>var \xe5\x90\x8d\xe5\x89\x8d = \"\xe5\x80\xa4\";</script>\n"
    "</body></html>\n";

} // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: tintwise_screenshot OUT.png\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  tintwise::TApplication App(argc, argv);
  tintwise::Application->Initialize();
  const QTemporaryDir Dir; // the settings and the page, away from the user's
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
  const QString File = Dir.filePath(QStringLiteral("tenki.html"));
  {
    QFile Out(File);
    if (!Out.open(QIODevice::WriteOnly) || Out.write(Page, sizeof Page - 1) != sizeof Page - 1)
      return 1;
  }
  tintwise::TFormMain Form;
  Form.resize(560, 640);
  Form.show();
  Form.OpenFile(File);
  while (Form.Running())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  Form.RichEdit->verticalScrollBar()->setValue(0);
  Form.FindBar->SetText(QStringLiteral("forecast"));
  Form.FindNextClick();
  QCoreApplication::processEvents();
  if (!Form.RichEdit->Match() || !Form.grab().save(QString::fromLocal8Bit(argv[1])))
    return 1;
  return 0;
}
