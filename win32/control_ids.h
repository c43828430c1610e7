#pragma once

// The control identifiers of the main window. The test driver finds the controls by them.

namespace karvelin::win32 {

enum TControlId : int {
  idPnlOption = 100,
  idPnlLeft,
  idScrollBox1,
  idImgIn,
  idSplitter1,
  idPnlRight,
  idTxtOut,
  idBtnLoad,
  idBtnSave,
  idBtnConvert,
  idPbState,
  idLblState,
  idBevel1,
  idLabel1,
  idTxtSep,
  idCheckBox1,
  idButton1,
  idBevel2,
  idRadioButton1,
  idRadioButton2,
  idRadioButton3,
  idTxtNorm,
  idUpDown1,
  idChkRound,
  idChkGray,
};

// The window classes of the program's own controls.
inline constexpr wchar_t kMainClass[] = L"KarvelinMain";
inline constexpr wchar_t kPanelClass[] = L"KarvelinPanel";
inline constexpr wchar_t kSplitterClass[] = L"KarvelinSplitter";
inline constexpr wchar_t kScrollBoxClass[] = L"KarvelinScrollBox";
inline constexpr wchar_t kImageClass[] = L"KarvelinImage";
inline constexpr wchar_t kTextAreaClass[] = L"KarvelinText";

// The environment variable that names a file for the event log (tests and benchmarks only).
inline constexpr wchar_t kEventLogVariable[] = L"KARVELIN_EVENT_LOG";

}  // namespace karvelin::win32
