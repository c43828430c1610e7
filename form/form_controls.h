#pragma once

// What the form's rules need of its controls, one small interface per kind. A front end wraps
// each of its controls in one of these; the rules never see a toolkit type. Texts are UTF-8.
//
// None of the setters raises the control's own event: a front end whose toolkit reports
// programmatic changes (Qt's toggled) keeps them from reaching the handlers, and the rules call
// the handler themselves where the form does so (FormCreate -> CheckBox1Click).

#include <cstddef>
#include <string>
#include <string_view>

#include "font_spec.h"

namespace karvelin {

class TOutputLines;
class TPicture;

// Any control that can be enabled and disabled.
class TControl {
 public:
  virtual ~TControl() = default;
  virtual bool Enabled() const = 0;
  // Takes effect at once; a disabled control takes no input and is skipped by Tab.
  virtual void SetEnabled(bool on) = 0;
};

// A push button.
class TButtonControl : public TControl {};

// A check box or a radio button.
class TCheckControl : public TControl {
 public:
  virtual bool Checked() const = 0;
  // Sets the state without raising the click handler. For a radio button, checking it unchecks
  // the others of its group.
  virtual void SetChecked(bool on) = 0;
};

// A one-line edit.
class TEditControl : public TControl {
 public:
  // The whole text, exactly as it stands (also empty).
  virtual std::string Text() const = 0;
  // Replaces the whole text; what the user typed before is gone.
  virtual void SetText(std::string_view text) = 0;
};

// The up-down arrow pair: a position of its own between its minimum and maximum, which only its
// arrows change (one step each, no wrap-around).
class TUpDownControl : public TControl {
 public:
  virtual int Position() const = 0;
};

// A label whose caption the rules set.
class TLabelControl {
 public:
  virtual ~TLabelControl() = default;
  // Shows `caption` and repaints it before returning (a conversion run handles no input, so the
  // toolkit would not repaint it on its own).
  virtual void SetCaption(std::string_view caption) = 0;
};

// The progress bar; its minimum stays 0.
class TProgressControl {
 public:
  virtual ~TProgressControl() = default;
  // A maximum below 0 is taken as 0. Positions are clamped into 0..maximum.
  virtual void SetMax(int maximum) = 0;
  // May repaint at once where the drawn part changes; never handles input.
  virtual void SetPosition(int position) = 0;
  // Repaints the bar before returning.
  virtual void Repaint() = 0;
};

// The picture display: owns the picture and takes its size whenever it changes (a picture smaller
// than 1 x 1 leaves the size alone).
class TPictureControl {
 public:
  virtual ~TPictureControl() = default;
  // The picture that loading replaces and the run walks; it lives as long as the control.
  virtual TPicture& Picture() = 0;
  // To be called after the picture's graphic was replaced or emptied: the display takes the new
  // size and shows the new graphic.
  virtual void PictureChanged() = 0;
  // To be called after pixels were written in place (the grey pass): shown at the next repaint.
  virtual void PixelsChanged() = 0;
};

// The output area as the rules see it: its lines (the run writes them, the save reads them), the
// run's bracket, and its font.
class TOutputControl {
 public:
  virtual ~TOutputControl() = default;
  // The area's lines. Text() is the area's whole text in Windows-1252, every line break CR LF:
  // the bytes a save writes. TextLength() is its length without building it.
  virtual TOutputLines& Lines() = 0;
  // Between BeginRun and EndRun the lines a run adds are collected apart and reach the area
  // whole at EndRun (also when the run failed), without a layout or a repaint per row.
  // `reserve`: the longest the run's text can become, in characters, so that collecting it never
  // grows a buffer; only a hint.
  virtual void BeginRun(std::size_t reserve) = 0;
  virtual void EndRun() noexcept = 0;
  // The font the area shows its whole text in.
  virtual TFontSpec Font() const = 0;
  virtual void SetFont(const TFontSpec& font) = 0;
};

}  // namespace karvelin
