// The Win32 window's output area in a running window (under Wine in a virtual X server,
// run_in_session.sh): a paste that cannot allocate shows the general error box and leaves the
// text and the window as they were; a selection dragged with the mouse moves, with Ctrl copies.
// The allocation fails through the test's own operator new (support/failing_new.h).

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "control_ids.h"
#include "main_window.h"
#include "support/failing_new.h"
#include "text_area.h"

namespace karvelin::win32 {
namespace {

// Enumerates every descendant of `main`, since EnumChildWindows also walks grandchildren, and
// compares each class name with kTextAreaClass. The callback writes the match through the LPARAM
// that carries `&found` and returns FALSE to stop at the first one. The result stays nullptr when
// no child matches.
HWND FindArea(HWND main) {
  HWND found = nullptr;
  EnumChildWindows(
      main,
      [](HWND child, LPARAM out) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (lstrcmpW(name, kTextAreaClass) != 0) return TRUE;
        *reinterpret_cast<HWND*>(out) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Puts the text on the clipboard as CF_UNICODETEXT, with room for the terminating null. Once
// SetClipboardData takes the handle the system owns the memory, so it is not freed here. The
// ASSERTs only end this helper, not the calling test.
void PutOnClipboard(HWND owner, const std::wstring& text) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  ASSERT_NE(memory, nullptr);
  auto* target = static_cast<wchar_t*>(GlobalLock(memory));
  std::copy(text.begin(), text.end(), target);
  target[text.size()] = L'\0';
  GlobalUnlock(memory);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

// Answers the next message box of this process with OK and keeps its text.
class TBoxAnswerer {
 public:
  // Polls up to 500 times, 20 ms apart (about ten seconds), for a dialog-class window that belongs
  // to this process. It answers the first one it finds and then ends.
  TBoxAnswerer()
      : thread_([this] {
          for (int i = 0; i < 500 && !done_; ++i) {
            HWND box = FindWindowW(L"#32770", nullptr);
            DWORD process = 0;
            if (box) GetWindowThreadProcessId(box, &process);
            if (box && process == GetCurrentProcessId()) {
              // Perhaps still being made: its text comes with its static control.
              wchar_t text[256] = {};
              // An empty read means the box's text is not there yet; answering now would leave
              // Text empty, so it waits and looks again.
              if (GetDlgItemTextW(box, 0xFFFF, text, 256) == 0) {
                Sleep(20);
                continue;
              }
              // Text is set before OK is posted. By the time the modal box has closed and the
              // sending call has returned, Text holds the box's message.
              Text = text;
              PostMessageW(box, WM_COMMAND, IDOK, 0);
              return;
            }
            Sleep(20);
          }
        }) {}
  // Setting done_ ends a thread that is still polling at its next check, so the join cannot wait
  // on a box that never came; in that case Text stays empty.
  ~TBoxAnswerer() {
    done_ = true;
    thread_.join();
  }
  std::wstring Text;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Overwrites this thread's key state so the area's key handling sees Shift and Ctrl as held (high
// bit 0x80) or released. All other keys keep their current state.
void SetKeys(bool shift, bool control) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  keys[VK_CONTROL] = control ? 0x80 : 0;
  SetKeyboardState(keys);
}

class Win32Area : public testing::Test {
 protected:
  void SetUp() override {
    form = TfrmMain::Create(GetModuleHandleW(nullptr));
    ASSERT_NE(form, nullptr);
    form->Show(SW_SHOWNORMAL);
    area = FindArea(form->Handle());
    ASSERT_NE(area, nullptr);
    model = &TTextArea::From(area)->Model();
  }
  // Destroying the form and draining the queue keeps messages posted during one test from reaching
  // the next.
  void TearDown() override {
    if (form) DestroyWindow(form->Handle());
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  TfrmMain* form = nullptr;
  HWND area = nullptr;
  TTextModel* model = nullptr;
};

TEST_F(Win32Area, PasteThatCannotAllocateShowsTheErrorBoxAndChangesNothing) {
  model->SetText(u"keep");
  model->SetCaret(4);
  // The clipboard holds 1 << 20 characters, so the paste must allocate for the whole text.
  PutOnClipboard(area, std::wstring(1 << 20, L'7'));
  const struct {
    const char* Name;
    UINT Message;
    WPARAM Key;
    bool Shift, Control;
  } ways[] = {
      {"WM_PASTE", WM_PASTE, 0, false, false},
      {"Ctrl+V", WM_KEYDOWN, 'V', false, true},
      {"Shift+Insert", WM_KEYDOWN, VK_INSERT, true, false},
  };
  for (const auto& way : ways) {
    // A fresh answerer for each way, started before the send, so it is already polling when the
    // modal box opens inside SendMessageW.
    TBoxAnswerer answer;
    SetKeys(way.Shift, way.Control);
    {
      // The block limits the failing allocations to the one send, so the checks below allocate as
      // usual.
      const test::TFailingAllocations failing(1 << 20);
      SendMessageW(area, way.Message, way.Key, 0);
    }
    // Released again so the next way, and the paste after the loop, start with no modifier held.
    SetKeys(false, false);
    EXPECT_EQ(answer.Text, L"Zu wenig Arbeitsspeicher.") << way.Name;
    EXPECT_EQ(model->Text().ToString(), u"keep") << way.Name;
    // The failed paste must leave no undo step behind.
    EXPECT_FALSE(model->CanUndo()) << way.Name;
    EXPECT_TRUE(IsWindow(form->Handle())) << way.Name;
  }
  // The window goes on: a paste that fits works as before.
  PutOnClipboard(area, L"12");
  SendMessageW(area, WM_PASTE, 0, 0);
  EXPECT_EQ(model->Text().ToString(), u"keep12");
}

TEST_F(Win32Area, TheSelectionIsDraggedToMoveOrCopyIt) {
  const struct {
    const char* Name;
    bool Control;
    std::u16string Text;
  } cases[] = {
      {"moved", false, u"0189\n234567abcd"},
      {"copied with Ctrl", true, u"0123456789\n234567abcd"},
  };
  for (const auto& c : cases) {
    model->SetText(u"0123456789\nabcd");
    // Selects offsets 2..8, "234567", on the first line.
    model->SetSelection(2, 8);
    const TTextView& view = TTextArea::From(area)->View();
    // The drag starts at offset 4, inside the selection, and ends on the line holding offset 11,
    // the "a" after the newline; the extra 2 pixels place the point inside the line rather than on
    // its top edge.
    const int x = view.PosX(4);
    const int y = view.PosY(4) + 2;
    const int toY = view.PosY(11) + 2;
    const auto at = [](int px, int py) { return static_cast<LPARAM>(MAKELPARAM(px, py)); };
    SendMessageW(area, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    SendMessageW(area, WM_MOUSEMOVE, MK_LBUTTON, at(x, toY));
    EXPECT_GE(view.DropCaret(), 0) << c.Name;
    // Dropping at x 0 of the second line puts the drop at offset 11. A move first removes 2..8,
    // giving "0189\nabcd", so offset 11 becomes 5 and the insert gives "0189\n234567abcd". A copy
    // inserts at 11 unchanged.
    SendMessageW(area, WM_MOUSEMOVE, MK_LBUTTON, at(0, toY));
    // MK_CONTROL in wParam at the button release is what turns the move into a copy.
    SendMessageW(area, WM_LBUTTONUP, c.Control ? MK_CONTROL : 0, at(0, toY));
    EXPECT_EQ(model->Text().ToString(), c.Text) << c.Name;
    EXPECT_EQ(model->SelectedText(), u"234567") << c.Name;
    // A negative drop caret after the release means the drop mark is gone.
    EXPECT_LT(view.DropCaret(), 0) << c.Name;
  }
}

}  // namespace
}  // namespace karvelin::win32
