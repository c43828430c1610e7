#pragma once

// The output area's line layout: column <-> x for every line, lines never wrapping. A line is
// measured only as far as it is shown or the caret goes, in steps that are kept per line; the
// advances of the characters come from the front end through TCharAdvances, so that the layout
// can be tested with fixed advances.

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "text_buffer.h"

namespace karvelin {

// The advances of the area's font, in pixels (fractional).
class TCharAdvances {
 public:
  virtual ~TCharAdvances() = default;
  // The advance of the unit `c`, which is neither a tab, a line break nor a surrogate. The layout
  // asks once per unit and keeps the answer until TTextLayout::Reset: the answer must stay the
  // same until the front end resets the layout (a font change).
  virtual double Advance(char16_t c) const = 0;
  // The advance of a character beyond the BMP, given as its surrogate pair. Not kept.
  virtual double PairAdvance(char16_t high, char16_t low) const = 0;
};

class TTextLayout {
 public:
  // Lays out `text`, which must outlive the layout. Without advances every unit is 0 wide.
  explicit TTextLayout(const TTextBuffer& text) : text_(text) {}

  // Where the advances come from; resets the layout. Must outlive the layout (or be replaced).
  void SetAdvances(const TCharAdvances* advances);
  // Forgets every measure: the advances changed (a font change).
  void Reset();
  // Distance between tab stops in pixels (> 0); resets the layout when it changes.
  double TabStop() const noexcept { return tabStop_; }
  void SetTabStop(double distance);

  // The advance of the unit at `pos` when it starts at x = `x` in its line: a tab reaches the
  // next stop, a surrogate pair counts whole at its high half, a lone surrogate as itself.
  double AdvanceAt(TTextPos pos, double x) const;
  // The x of the left edge of column `column` (clamped into the line) of `line`.
  double ColumnX(TTextPos line, TTextPos column) const;
  // The column whose left edge is nearest to `x` in `line` (a character's right half counts
  // to the column after it), never inside a surrogate pair.
  TTextPos ColumnAt(TTextPos line, double x) const;
  // The width of the text as far as it has been measured: the longest line (by characters) is
  // measured whole, other lines as far as they have been shown.
  double ContentWidth() const;

  // --- Told by the text model of every change, so that what was measured stays valid ---
  // An edit in `line`, from `column` on, that removed the line breaks up to `lastLine` and added
  // `addedLines` of its own; `oldLength` was the line's length before. Lines after it move.
  void Edited(TTextPos line, TTextPos lastLine, TTextPos column, TTextPos oldLength,
              TTextPos addedLines);
  // The whole text was replaced.
  void Replaced();

 private:
  // How far a line has been measured: the x of every kStride-th column up to there, and its
  // width, exact once the line is measured to its end, an estimate after an edit before that.
  struct TLineGeometry {
    std::vector<double> Stops{0.0};
    double Width = 0;
    bool Complete = false;
  };
  static constexpr TTextPos kStride = 256;

  double CharAdvance(char16_t c) const;
  TLineGeometry& Geometry(TTextPos line) const;
  // Measures the line on to column `column`, or until its stops pass x = `x`.
  void Measure(TTextPos line, TLineGeometry& geometry, TTextPos column, double x) const;

  const TTextBuffer& text_;
  const TCharAdvances* advances_ = nullptr;
  double tabStop_ = 80;
  mutable std::vector<float> advanceCache_;  // per UTF-16 unit; < 0 not yet measured
  mutable std::unordered_map<TTextPos, TLineGeometry> geometry_;
  mutable TTextPos longestLine_ = -1;  // -1: to be found again
};

}  // namespace karvelin
