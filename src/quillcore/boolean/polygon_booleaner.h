#pragma once
// The polygon booleaner: combines the outlines of two polygons A and B into their union, their
// intersection and their two differences by walking crossing lists. Both outlines are closed
// and made counter-clockwise, every proper crossing of an edge of A with an edge of B is
// inserted into both node lists, and each result outline is traced from crossing to crossing,
// switching outline at every crossing.
//
// All coordinates are vector units. Result polygons are children of the result groups; the
// result groups' own polygons stay empty.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/counted_instance.h"
#include "core/enums.h"
#include "core/model.h"
#include "core/run_control.h"
#include "core/settings.h"

namespace quill::boolean {

using core::TBoolOp;
using core::TInsertionPointAry;
using core::TR2VPolygonRec;
using core::TR2VPolyGroup;

// Operation flags: bit sets over TBoolOp.
inline constexpr uint8_t kBoolAnd = 1;
inline constexpr uint8_t kBoolOr = 2;
inline constexpr uint8_t kBoolNot = 4;
inline constexpr uint8_t kBoolXor = 8;
inline constexpr uint8_t BoolOpFlag(TBoolOp op) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(op));
}

// The five result groups, in this order.
enum BoolResult : int { kUnion = 0, kIntersection = 1, kAMinusB = 2, kBMinusA = 3, kSpare = 4 };
struct TBoolPolyGroup {
  std::array<TR2VPolyGroup, 5> Groups;
  TR2VPolyGroup& operator[](int index) { return Groups.at(static_cast<size_t>(index)); }
  const TR2VPolyGroup& operator[](int index) const { return Groups.at(static_cast<size_t>(index)); }
};
// Clears all five groups.
void ClearBoolPolyGroup(TBoolPolyGroup& groups);

// One node of an outline with its crossings inserted.
struct TOutlineNode {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t CrossingIndex = -1;  // -1 for a vertex of the polygon, else the index in Crossings
  double Distance = 0.0;       // a crossing's distance from the start vertex of its edge
};
using TOutlineNodeList = std::vector<TOutlineNode>;

// Nests the union's outlines (a hole under the outline around it) and numbers the layers. The
// layering lives above this library, so the owner of the booleaner hands it in.
using UnionLayering = std::function<void(TR2VPolyGroup& unionGroup)>;

class TPolygonBooleaner {
 public:
  // settings may be null (a vector resolution of 10 is used then); it must outlive the booleaner.
  explicit TPolygonBooleaner(const core::QuillSettings* settings = nullptr, UnionLayering layering = {});
  ~TPolygonBooleaner();
  TPolygonBooleaner(const TPolygonBooleaner&) = delete;
  TPolygonBooleaner& operator=(const TPolygonBooleaner&) = delete;

  void SetSettings(const core::QuillSettings* settings) { settings_ = settings; }
  void SetUnionLayering(UnionLayering layering) { layering_ = std::move(layering); }
  // The stop token polled while crossings are searched (every edge of A); it must outlive the
  // booleaner, and may be raised from any thread. A stopped operation returns false with the
  // selected groups cleared, and Stopped() tells it apart from a failure.
  void SetStopToken(const core::StopToken* stop) { stop_ = stop != nullptr ? stop : &core::NeverStop(); }
  bool Stopped() const { return stopped_; }

  // The boolean operation on copies of a and b (the callers' polygons never change). Fills the
  // groups of results that flags select: And or Or -> union and intersection (groups 0 and 1),
  // Not or Xor -> both differences (groups 2 and 3; the spare group 4 is emptied). Groups not
  // selected keep what they held. Outlines without a proper crossing give the results of
  // outlines apart, nested or identical. Where a vertex of one outline lies on the other, B is
  // moved off A by a fraction of a unit and the results are brought back to whole units (only
  // crossing points move, by less than a unit). False when either polygon has no points
  // (nothing is changed), and, with the selected groups cleared, when even then a trace does
  // not come back to its start or the results do not cover the areas of A and B, and on any
  // internal failure.
  bool CombinePolygons(const TR2VPolygonRec& a, const TR2VPolygonRec& b, uint8_t flags,
                       TBoolPolyGroup& results);
  // The same on the booleaner's own Results.
  bool CombinePolygons(const TR2VPolygonRec& a, const TR2VPolygonRec& b, uint8_t flags) {
    return CombinePolygons(a, b, flags, Results);
  }

  // The steps of CombinePolygons, open for tests. FindCrossings closes a and b and makes them
  // counter-clockwise when their boxes overlap, then fills NodesA, NodesB and Crossings.
  void FindCrossings(TR2VPolygonRec& a, TR2VPolygonRec& b);
  // Both need the node lists of FindCrossings(a, b). False when there are no crossings, and (with
  // the groups cleared) when A does not enter and leave B in turn, a trace runs away or the
  // traced outlines do not cover the areas of A and B.
  bool TraceUnionIntersection(const TR2VPolygonRec& a, const TR2VPolygonRec& b, TR2VPolyGroup& unionGroup,
                              TR2VPolyGroup& intersection);
  bool TraceDifferences(const TR2VPolygonRec& a, const TR2VPolygonRec& b, TR2VPolyGroup& aMinusB,
                        TR2VPolyGroup& bMinusA, TR2VPolyGroup& spare);
  // Empties Crossings and both node lists.
  void ClearWorkingData();

  TOutlineNodeList NodesA;
  TOutlineNodeList NodesB;
  TInsertionPointAry Crossings;
  TBoolPolyGroup Results;

 private:
  enum class Direction : int8_t { Forward = 1, Backward = -1 };
  // Appends the outline traced from crossing k to points; false when the trace does not close
  // within the bound. Marks in continuedOnA every crossing at which the trace went on along A.
  bool Trace(size_t k, Direction onB, core::TRVPointArray& points, std::vector<char>& continuedOnA) const;
  // False when A does not enter and leave B in turn along both outlines.
  bool CrossingsAlternate() const;
  // Whether A runs into B after crossing k (b is B's closed outline).
  bool ContinuesInside(size_t k, const core::TRVPointArray& b) const;
  // Takes out crossings that were rounded onto one point in pairs.
  void DropCrossingPairs();
  int32_t VectorResolution() const;
  // How far a result's area may stray from the exact one through the rounding of crossings.
  double RoundingSlack() const { return 1.0 + roundingSlack_; }
  void LayerUnion(TR2VPolyGroup& unionGroup) const;
  // The operation again with B moved off A by a fraction of a unit, at a larger scale.
  bool CombineOffset(const TR2VPolygonRec& a, const TR2VPolygonRec& b, uint8_t flags,
                     TBoolPolyGroup& results);
  // Results for outlines without a proper crossing: apart, one inside the other, or identical.
  bool CombineWithoutCrossings(const TR2VPolygonRec& a, const TR2VPolygonRec& b, uint8_t flags,
                               TBoolPolyGroup& results);

  const core::QuillSettings* settings_;
  UnionLayering layering_;
  const core::StopToken* stop_ = &core::NeverStop();
  bool stopped_ = false;
  // Per crossing, beside Crossings: how much its rounding may move a result's area, and whether
  // A enters B there (+1), leaves it (-1) or runs along it (0).
  struct CrossingInfo {
    double slack = 0;
    int8_t entersB = 0;
  };
  std::vector<CrossingInfo> crossingInfo_;
  double roundingSlack_ = 0;
  bool offsetRetry_ = false;
  // FindCrossings met edges that touch (an end of one on the other).
  bool touches_ = false;
};

// The program-wide booleaner of the app: the first acquisition creates it, later ones return
// the same object and count a reference, the last release destroys it. At most 255 references
// are held at once; one more throws std::overflow_error.
TPolygonBooleaner& AcquirePolygonBooleaner();
void ReleasePolygonBooleaner();
int PolygonBooleanerReferences();

}  // namespace quill::boolean
