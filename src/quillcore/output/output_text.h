#pragma once
// Pieces the vector writers share: the text being built, locale-independent number formatting,
// the output coordinate frame, the tree walks and the file frame.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.h"
#include "output/vector_output.h"

namespace quill::output::detail {

// Raised inside a writer for anything that makes the file unusable (a value out of range, a
// non-finite number, an unsupported setting). The file frame turns it into a false result.
class WriteFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's text. Every line ends with CR LF.
class TextOut {
 public:
  TextOut() { text_.reserve(1 << 16); }
  TextOut& Add(std::string_view s) {
    text_.append(s);
    return *this;
  }
  TextOut& Fixed(double value, int decimals);
  TextOut& Int(int64_t value);
  TextOut& EndLine() {
    text_.append("\r\n");
    return *this;
  }
  TextOut& Line(std::string_view s) { return Add(s).EndLine(); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// printf's "%.<decimals>f" without the locale: "." as separator, correctly rounded. A value that
// is not finite raises WriteFailure.
void AppendFixed(std::string& out, double value, int decimals);
std::string FormatFixed(double value, int decimals);
// The header text values must stay on one line whatever they hold.
std::string OneLine(std::string_view text);
// A value for a Gerber comment: one line, and the format's command characters ("*" ends a
// command, "%" opens and closes an extended one) replaced by "_", so a file name such as
// "a*b%c.gbr" cannot end the comment early and make the file unreadable.
std::string GerberCommentText(std::string_view text);
// A value for a PostScript string "( ... )": one line, with "(", ")" and "\" escaped by a
// backslash, so a name with unbalanced parentheses cannot end the string early.
std::string PostScriptStringText(std::string_view text);

// The coordinate frame of one written record (see vector_output.h).
class OutputFrame {
 public:
  // Raises WriteFailure when res is below 1.
  OutputFrame(const core::TR2VPolygonRec& record, int32_t res);
  double X(int32_t x) const { return (static_cast<double>(x) - x0_) / res_; }
  double Y(int32_t y) const { return (y0_ - static_cast<double>(y)) / res_; }
  double Res() const { return res_; }

 private:
  double x0_;
  double y0_;
  double res_;
};

// The groups of a tree in pre-order (a group before its children, children in order), null
// children skipped. Iterative, so a deep tree cannot exhaust the stack.
std::vector<const core::TR2VPolyGroup*> PreOrder(const core::TR2VPolyGroup& root);
// The groups whose Layer lies in 1..layers, ordered by layer and, within a layer, by pre-order:
// the order of the per-layer passes.
std::vector<const core::TR2VPolyGroup*> ByLayer(const core::TR2VPolyGroup& root, int32_t layers);

// Walks a tree in pre-order with enter and leave events, for formats that nest groups.
// enter(group, depth) is called before the children, leave(group, depth) after them.
void WalkNested(const core::TR2VPolyGroup& root,
                const std::function<void(const core::TR2VPolyGroup&, int)>& enter,
                const std::function<void(const core::TR2VPolyGroup&, int)>& leave);

// The file frame: builds the text with body, then writes it to fileName through a temporary file
// in the same folder. The busy indicator is shown meanwhile. False, leaving no file of its own
// behind and any existing file untouched, when body throws or any file operation fails; the
// reason (the system's words for a file error) goes to context.error when it is set.
bool WriteTextFile(const std::string& fileName, const WriteContext& context,
                   const std::function<void(TextOut&)>& body);

// The polygon's fill colour split into red, green and blue; raises WriteFailure for a value
// with its top bit set, which is no RGB colour.
struct Rgb {
  int r, g, b;
};
Rgb ColorOf(int32_t color);

// The outline a line-type writer draws: PolyPts for 0, BezierPts for 1; anything else raises
// WriteFailure.
const core::TRVPointArray& ChosenOutline(const core::TR2VPolygonRec& polygon, int32_t lineType);
// How many points of the outline are written: all of a polyline; of a Bezier outline the first
// anchor and every complete segment (3n+1 points).
size_t WrittenPointCount(const core::TRVPointArray& points, int32_t lineType);

}  // namespace quill::output::detail
