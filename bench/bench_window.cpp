// Starts the real window offscreen, converts a 2048 x 2048 picture of varied colours in the
// "Win RGB" form and prints how long the run took and how long the output area then needed to
// show the result.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include "bitmap.h"
#include "dialogs.h"
#include "image.h"
#include "main.h"

namespace {

// CPU time of this thread: on a busy machine it shows what the wall clock hides.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Nothing in the measured path opens a dialog; any attempt shows up as a failure.
class TNoDialogs : public karvelin::TDialogs {
 public:
  std::optional<QString> OpenBitmapFileName(QWidget*, const QString&) override { return {}; }
  std::optional<QString> SaveTextFileName(QWidget*, const QString&) override { return {}; }
  std::optional<karvelin::TFontChoice> ChooseFont(QWidget*, const karvelin::TFontChoice&) override {
    return {};
  }
  void ShowError(QWidget*, const QString&, const QString& message) override {
    std::fprintf(stderr, "error box: %s\n", message.toUtf8().constData());
    Failed = true;
  }
  void Beep() override {}
  bool Failed = false;
};

std::unique_ptr<karvelin::TBitmap> VariedPicture(int size) {
  auto bitmap = std::make_unique<karvelin::TBitmap>(karvelin::TBitmap::Create24(size, size));
  std::uint32_t state = 12345;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      state = state * 1664525u + 1013904223u;  // every value width from 1 to 8 digits occurs
      bitmap->SetPixel(x, y, static_cast<karvelin::TColor>(state >> 8));
    }
  return bitmap;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  constexpr int kSize = 2048;

  TNoDialogs dialogs;
  karvelin::TfrmMain window(dialogs);
  window.imgIn->Picture().Assign(VariedPicture(kSize));
  window.imgIn->PictureChanged();
  window.show();
  QApplication::processEvents();
  window.RadioButton1->setChecked(true);

  // Repeated, because one click is what the user waits for but a busy machine distorts any
  // single measurement; the best of the rounds is the figure to compare.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("picture        %d x %d, Win RGB\n", kSize, kSize);
  std::printf("round     run wall  run cpu   show wall  show cpu   total wall\n");
  double best = 1e9;
  int blocks = 0;
  for (int round = 1; round <= rounds; ++round) {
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
    const double showSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double showCpu = ThreadSeconds() - cpuShow;

    blocks = window.txtOut->document()->blockCount();
    best = std::min(best, runSeconds + showSeconds);
    std::printf("%5d     %.3f s   %.3f s   %.3f s    %.3f s    %.3f s\n", round, runSeconds, runCpu,
                showSeconds, showCpu, runSeconds + showSeconds);
  }
  std::printf("output         %lld characters, %d blocks\n",
              static_cast<long long>(window.txtOut->document()->characterCount()), blocks);
  std::printf("best total     %.3f s\n", best);
  return dialogs.Failed || blocks != kSize + 1 ? EXIT_FAILURE : EXIT_SUCCESS;
}
