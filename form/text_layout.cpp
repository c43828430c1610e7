/*
 * Maps columns to x and back on lines that never wrap, measuring each line from its left edge only
 * as far as a request needs and keeping the x of every kStride-th column. ColumnX and ColumnAt
 * fetch a line's record through Geometry, let Measure extend it, then walk at most one stride unit
 * by unit with AdvanceAt. Unit advances are cached in a table of all 65536 UTF-16 values;
 * SetAdvances and Reset drop it, SetTabStop drops only geometry. Edited and Replaced must follow
 * each text change so that records stay keyed to the right lines.
 */
#include "text_layout.h"

#include <algorithm>
#include <cmath>

namespace karvelin {

namespace {

// Geometry of more lines than this is dropped and measured again when it is needed.
constexpr std::size_t kGeometryLimit = 4096;

}  // namespace

void TTextLayout::SetAdvances(const TCharAdvances* advances) {
  advances_ = advances;
  Reset();
}

void TTextLayout::Reset() {
  advanceCache_.clear();
  geometry_.clear();
  longestLine_ = -1;
}

void TTextLayout::SetTabStop(double distance) {
  if (distance <= 0 || distance == tabStop_) return;
  tabStop_ = distance;
  geometry_.clear();
}

double TTextLayout::CharAdvance(char16_t c) const {
  if (!advances_) return 0;
  // Indexed by the unit itself, so every char16_t fits; an entry below zero has not been asked of
  // the advances yet.
  if (advanceCache_.empty()) advanceCache_.assign(0x10000, -1.0f);
  float& advance = advanceCache_[c];
  if (advance < 0) advance = static_cast<float>(advances_->Advance(c));
  return advance;
}

double TTextLayout::AdvanceAt(TTextPos pos, double x) const {
  const char16_t c = text_.At(pos);
  // Reaches the next stop strictly after x: with stops every 80, x = 100 gives 160 - 100 = 60, and
  // x = 160 gives a full 80, never zero.
  if (c == u'\t') return (std::floor(x / tabStop_) + 1) * tabStop_ - x;
  if (IsHighSurrogate(c) && pos + 1 < text_.Length() && IsLowSurrogate(text_.At(pos + 1)))
    return advances_ ? advances_->PairAdvance(c, text_.At(pos + 1)) : 0;
  if (IsLowSurrogate(c) && pos > 0 && IsHighSurrogate(text_.At(pos - 1))) return 0;
  return CharAdvance(c);
}

TTextLayout::TLineGeometry& TTextLayout::Geometry(TTextPos line) const {
  // A full map is emptied whole when a line not yet in it is asked for; a line already held keeps
  // its record.
  if (geometry_.size() >= kGeometryLimit && !geometry_.count(line)) geometry_.clear();
  return geometry_[line];
}

void TTextLayout::Measure(TTextPos line, TLineGeometry& geometry, TTextPos column, double x) const {
  if (geometry.Complete) return;
  const TTextPos start = text_.LineStart(line);
  const TTextPos length = text_.LineLength(line);
  // Resumes at the last stop kept: three stops mean columns 0 to 511 are done and measuring goes
  // on at 512.
  TTextPos at = static_cast<TTextPos>(geometry.Stops.size() - 1) * kStride;
  double cx = geometry.Stops.back();
  // ColumnX passes x = -1, so only the column limit counts; ColumnAt passes column 0, so only x
  // counts, checked at each block end.
  while (at < length && (at < column || cx <= x)) {
    const TTextPos end = std::min(length, at + kStride);
    for (; at < end; ++at) cx += AdvanceAt(start + at, cx);
    if (at % kStride == 0) geometry.Stops.push_back(cx);
  }
  if (at >= length) {
    geometry.Complete = true;
    geometry.Width = cx;
  }
}

double TTextLayout::ColumnX(TTextPos line, TTextPos column) const {
  TLineGeometry& geometry = Geometry(line);
  column = std::clamp<TTextPos>(column, 0, text_.LineLength(line));
  Measure(line, geometry, column, -1);
  // Column 600, say, starts from stop 2, the x of column 512, and walks the remaining 88 units.
  const TTextPos stop = column / kStride;
  double x = geometry.Stops[static_cast<std::size_t>(stop)];
  const TTextPos start = text_.LineStart(line);
  for (TTextPos at = stop * kStride; at < column; ++at) x += AdvanceAt(start + at, x);
  return x;
}

TTextPos TTextLayout::ColumnAt(TTextPos line, double x) const {
  if (x <= 0) return 0;
  TLineGeometry& geometry = Geometry(line);
  Measure(line, geometry, 0, x);
  const auto after = std::upper_bound(geometry.Stops.begin(), geometry.Stops.end(), x);
  const auto stop =
      std::max<TTextPos>(0, static_cast<TTextPos>(after - geometry.Stops.begin()) - 1);
  const TTextPos start = text_.LineStart(line);
  const TTextPos length = text_.LineLength(line);
  TTextPos at = stop * kStride;
  double cx = geometry.Stops[static_cast<std::size_t>(stop)];
  while (at < length) {
    const double advance = AdvanceAt(start + at, cx);
    // A character is passed only when its middle lies at or left of x: at cx 10 with advance 8, x
    // = 13 gives this column, x = 14 the next.
    if (cx + advance / 2 > x) break;
    cx += advance;
    ++at;
  }
  if (at > 0 && at < length && IsLowSurrogate(text_.At(start + at))) ++at;
  return at;
}

double TTextLayout::ContentWidth() const {
  if (longestLine_ < 0 || longestLine_ >= text_.LineCount()) {
    longestLine_ = 0;
    TTextPos longest = -1;
    for (TTextPos line = 0; line < text_.LineCount(); ++line)
      if (text_.LineLength(line) > longest) {
        longest = text_.LineLength(line);
        longestLine_ = line;
      }
  }
  // The longest line is measured whole once; other lines count as far as they have been
  // measured, so the range grows as wider lines come into view.
  TLineGeometry& longest = Geometry(longestLine_);
  // An edited line whose Width holds a scaled estimate is not measured again here; only one with
  // no width yet is measured to its end.
  if (!longest.Complete && longest.Width == 0)
    Measure(longestLine_, longest, text_.LineLength(longestLine_), -1);
  double width = 0;
  for (const auto& [line, geometry] : geometry_)
    width = std::max({width, geometry.Width, geometry.Stops.back()});
  return width;
}

void TTextLayout::Edited(TTextPos line, TTextPos lastLine, TTextPos column, TTextPos oldLength,
                         TTextPos addedLines) {
  const TTextPos removedLines = lastLine - line;
  // What was measured before the edit stays; the edited line keeps its width as an estimate
  // until it is measured again, so that an edit far inside a long line measures nothing more.
  std::unordered_map<TTextPos, TLineGeometry> kept;
  kept.reserve(geometry_.size());
  for (auto& [at, geometry] : geometry_) {
    if (at < line) {
      kept.emplace(at, std::move(geometry));
    } else if (at == line) {
      // Stops before the edit's column keep their x: column 300 keeps the stops of columns 0 and
      // 256, and measuring later resumes at 256.
      geometry.Stops.resize(static_cast<std::size_t>(column / kStride) + 1);
      if (removedLines == 0 && addedLines == 0 && oldLength > 0)
        geometry.Width = geometry.Width * static_cast<double>(text_.LineLength(line)) /
                         static_cast<double>(oldLength);
      else
        geometry.Width = 0;
      geometry.Complete = false;
      kept.emplace(at, std::move(geometry));
    } else if (at > lastLine) {
      kept.emplace(at - removedLines + addedLines, std::move(geometry));
    }
  }
  geometry_ = std::move(kept);
  longestLine_ = -1;
}

void TTextLayout::Replaced() {
  geometry_.clear();
  longestLine_ = -1;
}

}  // namespace karvelin
