#pragma once
// A rectangle in window coordinates, kept normalised: the first corner holds the smaller x and
// y, the second the larger ones.

#include <algorithm>

namespace merl::ui {

struct Point {
  long x = 0;
  long y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

class Rectangle {
 public:
  Rectangle() = default;  // the empty rectangle: all four coordinates 0
  Rectangle(Point a, Point b)
      : min_{std::min(a.x, b.x), std::min(a.y, b.y)},
        max_{std::max(a.x, b.x), std::max(a.y, b.y)} {}

  long minX() const { return min_.x; }
  long minY() const { return min_.y; }
  long maxX() const { return max_.x; }
  long maxY() const { return max_.y; }
  bool isEmpty() const { return min_ == Point{} && max_ == Point{}; }
  friend bool operator==(const Rectangle&, const Rectangle&) = default;

 private:
  Point min_;
  Point max_;
};

}  // namespace merl::ui
