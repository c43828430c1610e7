#pragma once

// Fake controls and a fake platform for the form's rules: each control keeps its state in plain
// fields, the platform answers its dialogs from queues and counts what the rules asked of it.

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors.h"
#include "main_form.h"
#include "model_lines.h"
#include "picture.h"
#include "text_model.h"

namespace karvelin::test {

struct TFakeButton : TButtonControl {
  bool On = true;
  bool Enabled() const override { return On; }
  void SetEnabled(bool on) override { On = on; }
};

// A check box, or a radio button when it belongs to a group.
struct TFakeCheck : TCheckControl {
  bool On = true;
  bool Value = false;
  std::vector<TFakeCheck*>* Group = nullptr;
  bool Enabled() const override { return On; }
  void SetEnabled(bool on) override { On = on; }
  bool Checked() const override { return Value; }
  void SetChecked(bool on) override {
    if (on && Group)
      for (TFakeCheck* other : *Group) other->Value = false;
    Value = on;
  }
};

struct TFakeEdit : TEditControl {
  bool On = true;
  std::string Value;
  bool Enabled() const override { return On; }
  void SetEnabled(bool on) override { On = on; }
  std::string Text() const override { return Value; }
  void SetText(std::string_view text) override { Value = text; }
};

// The arrows as a front end drives them: a step within the range runs the click handler, a
// step past an end changes nothing and runs nothing.
struct TFakeUpDown : TUpDownControl {
  bool On = true;
  int Value = 255;
  bool Enabled() const override { return On; }
  void SetEnabled(bool on) override { On = on; }
  int Position() const override { return Value; }
  bool Step(int delta) {
    if (Value + delta < 1 || Value + delta > 32767) return false;
    Value += delta;
    return true;
  }
};

struct TFakeLabel : TLabelControl {
  std::string Caption = "Status:";
  std::vector<std::string> Shown;  // every caption set, in order
  void SetCaption(std::string_view caption) override {
    Caption = caption;
    Shown.emplace_back(caption);
  }
};

struct TFakeProgress : TProgressControl {
  int Max = 100;
  int Position = 0;
  int Repaints = 0;
  void SetMax(int maximum) override { Max = maximum < 0 ? 0 : maximum; }
  void SetPosition(int position) override { Position = position; }
  void Repaint() override { ++Repaints; }
};

struct TFakePicture : TPictureControl {
  TPicture Graphic;
  int PictureChanges = 0;
  int PixelChanges = 0;
  TPicture& Picture() override { return Graphic; }
  void PictureChanged() override { ++PictureChanges; }
  void PixelsChanged() override { ++PixelChanges; }
};

struct TFakeOutput : TOutputControl {
  explicit TFakeOutput(std::size_t capacity = TTextLines::kDefaultCapacity)
      : Text(Model, capacity) {}
  TTextModel Model;
  TModelLines Text;
  TFontSpec FontNow{"Small Fonts", 9, 400, false, false, false, 0, 0};
  int Runs = 0;
  bool InRun = false;
  TOutputLines& Lines() override { return Text; }
  void BeginRun(std::size_t) override {
    ++Runs;
    InRun = true;
    Text.BeginUpdate();
  }
  void EndRun() noexcept override {
    InRun = false;
    Text.EndUpdate();
  }
  TFontSpec Font() const override { return FontNow; }
  void SetFont(const TFontSpec& font) override { FontNow = font; }
};

// A dialog answer: a name, "cancelled", or a dialog that fails to open.
struct TAnswer {
  enum { Name, Cancel, Fail } Kind = Cancel;
  std::string Value;
};
inline TAnswer Chosen(std::string name) {
  return {TAnswer::Name, std::move(name)};
}
inline const TAnswer kCancelled{TAnswer::Cancel, {}};
inline const TAnswer kDialogFails{TAnswer::Fail, {}};

struct TFakePlatform : TFormPlatform {
  std::deque<TAnswer> OpenAnswers;
  std::deque<TAnswer> SaveAnswers;
  std::optional<TFontChoice> FontAnswer;  // nothing: cancelled
  bool FontDialogFails = false;
  bool WriteFails = false;

  std::vector<std::string> OpenOffered;
  std::vector<std::string> SaveOffered;
  std::vector<TFontSpec> FontOffered;
  std::map<std::string, std::string> Files;  // what WriteTextFile wrote
  int Beeps = 0;
  std::vector<bool> Cursor;  // every busy-cursor change
  std::vector<std::pair<std::string, std::string>> Errors;

  std::optional<std::string> OpenBitmapFileName(const std::string& initialName) override {
    OpenOffered.push_back(initialName);
    return Next(OpenAnswers);
  }
  std::optional<std::string> SaveTextFileName(const std::string& initialName) override {
    SaveOffered.push_back(initialName);
    return Next(SaveAnswers);
  }
  std::optional<TFontChoice> ChooseFont(const TFontSpec& initial) override {
    FontOffered.push_back(initial);
    if (FontDialogFails) throw std::runtime_error("no font dialog");
    return FontAnswer;
  }
  void WriteTextFile(const std::string& path, std::string_view bytes) override {
    if (WriteFails) throw Exception("Datei " + path + " kann nicht erstellt werden");
    Files[path] = bytes;
  }
  void Beep() noexcept override { ++Beeps; }
  void SetBusyCursor(bool on) noexcept override { Cursor.push_back(on); }
  void ShowError(std::string_view title, std::string_view message) noexcept override {
    Errors.emplace_back(title, message);
  }
  std::string ApplicationTitle() const override { return "Karvelin"; }

 private:
  static std::optional<std::string> Next(std::deque<TAnswer>& answers) {
    if (answers.empty()) return std::nullopt;
    const TAnswer answer = answers.front();
    answers.pop_front();
    if (answer.Kind == TAnswer::Fail) throw std::runtime_error("the dialog cannot open");
    if (answer.Kind == TAnswer::Cancel) return std::nullopt;
    return answer.Value;
  }
};

// Every control with the state the form description gives it, and the form over them.
struct TFormRig {
  explicit TFormRig(std::size_t capacity = TTextLines::kDefaultCapacity) : txtOut(capacity) {
    btnSave.On = false;
    txtSep.Value = "; ";
    RadioButton3.Value = true;
    for (TFakeCheck* radio : Radios) radio->Group = &Radios;
    txtNorm.Value = "255";
    txtNorm.On = false;
    chkRound.Value = true;
  }

  TFakeButton btnLoad, btnSave, btnConvert;
  TFakeEdit txtSep;
  TFakeCheck CheckBox1, RadioButton1, RadioButton2, RadioButton3;
  std::vector<TFakeCheck*> Radios{&RadioButton1, &RadioButton2, &RadioButton3};
  TFakeEdit txtNorm;
  TFakeUpDown UpDown1;
  TFakeCheck chkRound, chkGray;
  TFakeLabel lblState;
  TFakeProgress pbState;
  TFakePicture imgIn;
  TFakeOutput txtOut;
  TFakePlatform Platform;
  TMainForm Form{TMainFormControls{btnLoad, btnSave, btnConvert, txtSep, CheckBox1, RadioButton1,
                                   RadioButton2, RadioButton3, txtNorm, UpDown1, chkRound, chkGray,
                                   lblState, pbState, imgIn, txtOut},
                 Platform};

  std::string Output() const { return txtOut.Text.Text(); }
  // A click as the front end delivers it: through the general error box.
  template <void (TMainForm::*Handler)()>
  void Click() {
    Form.RunGuarded([this] { (Form.*Handler)(); });
  }
};

// A file in a folder of its own that goes with the test.
class TTempDir {
 public:
  TTempDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("karvelin-form-" + std::to_string(std::rand()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Writes `bytes` to `name` in the folder; returns its full path in UTF-8.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return Utf8(file);
  }
  std::string Path(const std::string& name) const { return Utf8(path_ / name); }

 private:
  static std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
  }
  std::filesystem::path path_;
};

}  // namespace karvelin::test
