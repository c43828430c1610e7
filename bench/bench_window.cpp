// Starts the real window (offscreen, or on the display QT_QPA_PLATFORM names), converts a
// picture of varied colours in the "Win RGB" form and prints how long the run took, how long the
// output area then needed to show the result, how long each of the usual keys and scroll steps
// took until the area had repainted, and the memory the run added.
//
//   karvelin-bench-window [WIDTHxHEIGHT] [rounds]     (default 2048x2048, 1 round)
//
// It drives the output area only through what any scrolling editor offers (key events, its
// scroll bars, its viewport), so the same source measures earlier builds too.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "bitmap.h"
#include "dialogs.h"
#include "image.h"
#include "main.h"
// The output area's own header, or Qt's editor in the builds before it.
#if __has_include("matrix_edit.h")
#include "matrix_edit.h"
#else
#include <QPlainTextEdit>
#endif

namespace {

// CPU time of this thread: on a busy machine it shows what the wall clock hides.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A field of /proc/self/status in kB (VmRSS, VmHWM); 0 where there is none.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::atol(line.c_str() + length + 1);
  return 0;
}

// Lets the peak resident size start again from the present one.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Nothing in the measured path opens a dialog; any attempt shows up as a failure.
class TNoDialogs : public karvelin::TDialogs {
 public:
  std::optional<QString> OpenBitmapFileName(QWidget*, const QString&) override { return {}; }
  std::optional<QString> SaveTextFileName(QWidget*, const QString&) override { return {}; }
  std::optional<karvelin::TQtFontChoice> ChooseFont(QWidget*,
                                                    const karvelin::TQtFontChoice&) override {
    return {};
  }
  void ShowError(QWidget*, const QString&, const QString& message) override {
    std::fprintf(stderr, "error box: %s\n", message.toUtf8().constData());
    Failed = true;
  }
  void Beep() override {}
  bool Failed = false;
};

std::unique_ptr<karvelin::TBitmap> VariedPicture(int width, int height) {
  auto bitmap = std::make_unique<karvelin::TBitmap>(karvelin::TBitmap::Create24(width, height));
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;  // every value width from 1 to 8 digits occurs
      bitmap->SetPixel(x, y, static_cast<karvelin::TColor>(state >> 8));
    }
  return bitmap;
}

double Milliseconds(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// One user action on the output area, timed until the area has handled it and painted the
// result: the event, whatever the event loop then has pending, and a synchronous repaint.
template <typename Action>
void Measure(QAbstractScrollArea& area, const char* name, Action action) {
  QApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  const double cpu = ThreadSeconds();
  action();
  QApplication::processEvents();
  area.viewport()->repaint();
  std::printf("  %-28s %9.2f ms  %9.2f ms cpu\n", name, Milliseconds(timer),
              (ThreadSeconds() - cpu) * 1e3);
}

void Key(QWidget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(&target, &release);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int width = 2048;
  int height = 2048;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "usage: %s [WIDTHxHEIGHT] [rounds]\n", argv[0]);
    return EXIT_FAILURE;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  QApplication application(argc, argv);

  TNoDialogs dialogs;
  karvelin::TfrmMain window(dialogs);
  window.imgIn->Picture().Assign(VariedPicture(width, height));
  window.imgIn->PictureChanged();
  // The size of a window on an ordinary desktop, as in the figures this is compared with.
  window.resize(1000, 750);
  window.show();
  // On a real display the window shows only when the server has exposed it; the picture's
  // first paint belongs to the start, not to the run.
  QElapsedTimer exposed;
  exposed.start();
  while (!(window.windowHandle() && window.windowHandle()->isExposed()) && exposed.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  window.repaint();
  QApplication::processEvents();
  window.RadioButton1->setChecked(true);
  auto& area = *window.txtOut;

  std::printf("picture        %d x %d, Win RGB, window 1000 x 750 on %s\n", width, height,
              qPrintable(QGuiApplication::platformName()));
  std::printf("round     run wall  run cpu   show wall  show cpu   total wall\n");
  double best = 1e9;
  long peakAdded = 0;
  for (int round = 1; round <= rounds; ++round) {
    const long residentBefore = StatusKb("VmRSS");
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = ThreadSeconds();
    window.btnConvert->click();
    const double runSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double runCpu = ThreadSeconds() - cpuStart;

    timer.restart();
    const double cpuShow = ThreadSeconds();
    // Showing the result: what the event loop does next, the pending layout and paint.
    QApplication::processEvents();
    area.viewport()->repaint();
    const double showSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double showCpu = ThreadSeconds() - cpuShow;
    peakAdded = std::max(peakAdded, StatusKb("VmHWM") - residentBefore);

    best = std::min(best, runSeconds + showSeconds);
    std::printf("%5d     %.3f s   %.3f s   %.3f s    %.3f s    %.3f s\n", round, runSeconds, runCpu,
                showSeconds, showCpu, runSeconds + showSeconds);
  }
  const std::size_t characters = window.Lines().TextLength();
  std::printf("output         %zu characters (Windows-1252, CR LF)\n", characters);
  std::printf("best total     %.3f s\n", best);
  std::printf("memory         %.1f MB added at the peak of a run, %.2f bytes per character\n",
              static_cast<double>(peakAdded) / 1024.0,
              static_cast<double>(peakAdded) * 1024.0 / static_cast<double>(characters));

  // The usual keys and scroll steps, each until the area has repainted.
  std::printf("actions (until repainted)\n");
  area.setFocus();
  QApplication::processEvents();
  QWidget& keys = area;
  Measure(area, "PageDown", [&] { Key(keys, Qt::Key_PageDown); });
  Measure(area, "Down", [&] { Key(keys, Qt::Key_Down); });
  Measure(area, "Ctrl+End", [&] { Key(keys, Qt::Key_End, Qt::ControlModifier); });
  Measure(area, "Up (to the last row)", [&] { Key(keys, Qt::Key_Up); });
  Measure(area, "End (of the row)", [&] { Key(keys, Qt::Key_End); });
  Measure(area, "Left", [&] { Key(keys, Qt::Key_Left); });
  Measure(area, "a key typed inside the row",
          [&] { Key(keys, Qt::Key_7, {}, QStringLiteral("7")); });
  Measure(area, "Backspace", [&] { Key(keys, Qt::Key_Backspace); });
  Measure(area, "Home (of the row)", [&] { Key(keys, Qt::Key_Home); });
  Measure(area, "horizontal step right",
          [&] { area.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
  Measure(area, "horizontal page right",
          [&] { area.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); });
  Measure(area, "horizontal to the middle", [&] {
    QScrollBar& bar = *area.horizontalScrollBar();
    bar.setValue(bar.maximum() / 2);
  });
  Measure(area, "horizontal step left",
          [&] { area.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); });
  Measure(area, "Ctrl+Home", [&] { Key(keys, Qt::Key_Home, Qt::ControlModifier); });
  Measure(area, "a key typed at the top", [&] { Key(keys, Qt::Key_7, {}, QStringLiteral("7")); });
  Measure(area, "the next key there", [&] { Key(keys, Qt::Key_8, {}, QStringLiteral("8")); });
  Measure(area, "vertical to the middle", [&] {
    QScrollBar& bar = *area.verticalScrollBar();
    bar.setValue(bar.maximum() / 2);
  });
  Measure(area, "PageUp", [&] { Key(keys, Qt::Key_PageUp); });
  std::printf("peak memory    %.1f MB resident at the most\n",
              static_cast<double>(StatusKb("VmHWM")) / 1024.0);
  return dialogs.Failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
