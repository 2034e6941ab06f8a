/*
 * Implements the helpers the vector writers share: numbers go through std::to_chars so no locale
 * applies, header text is made safe for Gerber comments and PostScript strings, and the output
 * frame maps vector units to pixels. The tree walks keep explicit stacks, so the depth of the tree
 * never reaches the call stack. Each writer builds its whole text in a TextOut inside the body it
 * passes to WriteTextFile. Any exception thrown there becomes a false result with its message in
 * context.error, and only a fully built text is handed to WriteFileSafely.
 */
#include "output/output_text.h"

#include "core/run_control.h"
#include "core/safe_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace quill::output::detail {

void AppendFixed(std::string& out, double value, int decimals) {
  // Checked first because std::to_chars would print "inf" or "nan", and no vector format can read
  // those.
  if (!std::isfinite(value)) throw WriteFailure("a number is not finite");
  // 309 integer digits is the most a finite double can need.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // Only a result that does not fit the buffer sets an error here; the file is then given up
  // rather than written with a cut number.
  if (result.ec != std::errc{}) throw WriteFailure("a number cannot be formatted");
  // result.ptr marks the end of the written characters, because to_chars adds no terminating null.
  out.append(buffer, result.ptr);
}

std::string FormatFixed(double value, int decimals) {
  std::string s;
  AppendFixed(s, value, decimals);
  return s;
}

TextOut& TextOut::Fixed(double value, int decimals) {
  AppendFixed(text_, value, decimals);
  return *this;
}

TextOut& TextOut::Int(int64_t value) {
  char buffer[24];
  // 24 bytes hold the 20 characters of the most negative int64_t, so this call cannot run out of
  // room and its error code needs no check.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
  return *this;
}

std::string OneLine(std::string_view text) {
  std::string s(text);
  // Each CR or LF becomes one space, so "a\r\nb" becomes "a  b" and the length is kept.
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return s;
}

std::string GerberCommentText(std::string_view text) {
  std::string s = OneLine(text);
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '*' || c == '%'; }, '_');
  return s;
}

std::string PostScriptStringText(std::string_view text) {
  // Balanced parentheses may stand in a PostScript string as they are (so the usual texts keep
  // their bytes); a ")" without its "(", a "(" never closed and every backslash are escaped.
  const std::string line = OneLine(text);
  std::vector<char> escape(line.size(), 0);
  std::vector<size_t> open;
  // A stack of open positions pairs each ")" with the nearest unpaired "(" before it. In "a)(b(c)"
  // the ")" at index 1 has no partner and is marked, the ")" at 6 pairs with the "(" at 4, and the
  // "(" at 2 stays on the stack.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      escape[i] = 1;
    } else if (line[i] == '(') {
      open.push_back(i);
    } else if (line[i] == ')') {
      if (open.empty()) {
        escape[i] = 1;
      } else {
        open.pop_back();
      }
    }
  }
  // Whatever is left on the stack never closed, like index 2 above, and is escaped, so the example
  // becomes a\)\(b(c).
  for (size_t i : open)
    escape[i] = 1;
  std::string s;
  // The extra four bytes are only a starting size; more escapes just make the string grow.
  s.reserve(line.size() + 4);
  for (size_t i = 0; i < line.size(); ++i) {
    if (escape[i]) s += '\\';
    s += line[i];
  }
  return s;
}

OutputFrame::OutputFrame(const core::TR2VPolygonRec& record, int32_t res) {
  if (res < 1) throw WriteFailure("the vector resolution is below 1");
  res_ = static_cast<double>(res);
  // The origin is the left and bottom pixel scaled into vector units. With res 10 and PxlLeft 3,
  // X(45) gives (45 - 30) / 10 = 1.5, and Y flips the axis so values grow upward from PxlBottom.
  x0_ = static_cast<double>(record.PxlLeft) * res_;
  y0_ = static_cast<double>(record.PxlBottom) * res_;
}

std::vector<const core::TR2VPolyGroup*> PreOrder(const core::TR2VPolyGroup& root) {
  std::vector<const core::TR2VPolyGroup*> order;
  std::vector<const core::TR2VPolyGroup*> stack{&root};
  while (!stack.empty()) {
    const auto* group = stack.back();
    stack.pop_back();
    order.push_back(group);
    // Pushed in reverse so that the first child is visited first.
    for (auto it = group->Children.rbegin(); it != group->Children.rend(); ++it) {
      if (*it) stack.push_back(it->get());
    }
  }
  return order;
}

std::vector<const core::TR2VPolyGroup*> ByLayer(const core::TR2VPolyGroup& root, int32_t layers) {
  // One stable sort gives the same order as one pre-order pass per layer.
  auto order = PreOrder(root);
  // Groups outside 1..layers are dropped before the sort. stable_sort keeps pre-order among equal
  // layers, so root(0), A(1), A1(2), B(1) becomes A, B, A1.
  std::erase_if(order, [layers](const core::TR2VPolyGroup* g) { return g->Layer < 1 || g->Layer > layers; });
  std::stable_sort(
      order.begin(), order.end(),
      [](const core::TR2VPolyGroup* a, const core::TR2VPolyGroup* b) { return a->Layer < b->Layer; });
  return order;
}

void WalkNested(const core::TR2VPolyGroup& root,
                const std::function<void(const core::TR2VPolyGroup&, int)>& enter,
                const std::function<void(const core::TR2VPolyGroup&, int)>& leave) {
  struct Frame {
    const core::TR2VPolyGroup* group;
    size_t next;
  };
  std::vector<Frame> stack;
  enter(root, 0);
  stack.push_back({&root, 0});
  while (!stack.empty()) {
    // top is read again on every round, because push_back below can move the stack's storage and
    // leave an older reference dangling.
    Frame& top = stack.back();
    const auto& children = top.group->Children;
    while (top.next < children.size() && !children[top.next])
      ++top.next;
    if (top.next == children.size()) {
      const auto* done = top.group;
      stack.pop_back();
      // The depth given to leave is the stack size after the pop, which is the depth enter got for
      // the same group: the root enters at 0 and leaves at 0.
      leave(*done, static_cast<int>(stack.size()));
      continue;
    }
    const auto* child = children[top.next++].get();
    enter(*child, static_cast<int>(stack.size()));
    stack.push_back({child, 0});
  }
}

bool WriteTextFile(const std::string& fileName, const WriteContext& context,
                   const std::function<void(TextOut&)>& body) {
  // The busy scope lives until the function returns, so it covers both building the text and
  // writing it.
  std::optional<core::BusyScope> busy;
  if (context.interaction != nullptr) busy.emplace(*context.interaction);
  const auto fail = [&](std::string why) {
    if (context.error != nullptr) *context.error = std::move(why);
    return false;
  };
  if (fileName.empty()) return fail("no file name");

  TextOut out;
  try {
    // Exceptions from the body are caught here, so a half-built text never reaches the disk.
    body(out);
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  const core::RunResult written = core::WriteFileSafely(
      fileName, out.Text(), context.stop != nullptr ? *context.stop : core::NeverStop());
  if (!written.Ok()) return fail(written.reason);
  return true;
}

Rgb ColorOf(int32_t color) {
  if (color < 0) throw WriteFailure("the colour value is no RGB colour");
  // The low byte is red, the next green and the next blue: 0x0080FF gives r 255, g 128, b 0.
  return {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
}

const core::TRVPointArray& ChosenOutline(const core::TR2VPolygonRec& polygon, int32_t lineType) {
  if (lineType == 0) return polygon.PolyPts;
  if (lineType != 1) throw WriteFailure("unknown line type");
  return polygon.BezierPts;
}

size_t WrittenPointCount(const core::TRVPointArray& points, int32_t lineType) {
  // Only line type 1 is trimmed. For example, 8 Bezier points give 1 + (7 / 3) * 3 = 7 written,
  // because the eighth point only starts a segment that is never completed.
  if (lineType != 1 || points.empty()) return points.size();
  // Anchor, then three points per cubic segment; a trailing incomplete segment (an outline of
  // a tiny region can have one) would leave a broken operator line, so it is left out. The
  // path closes back to its first anchor anyway.
  return 1 + (points.size() - 1) / 3 * 3;
}

}  // namespace quill::output::detail
