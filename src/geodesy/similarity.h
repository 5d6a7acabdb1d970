#pragma once

// Plane (four-parameter) and spatial (seven-parameter) similarity
// transformations, and the least-squares estimate of the plane parameters
// from a file of control points.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnoth::geodesy {

// ---- matrices --------------------------------------------------------------

// A dense matrix of 64-bit floats, indexed from 1 like the survey textbooks
// write them.
class Matrix {
 public:
  Matrix() = default;
  Matrix(int rows, int cols) : rows_(rows), cols_(cols), v_(std::size_t(rows) * cols, 0.0) {}
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  double &operator()(int i, int j) { return v_[std::size_t(i - 1) * cols_ + (j - 1)]; }
  double operator()(int i, int j) const { return v_[std::size_t(i - 1) * cols_ + (j - 1)]; }

 private:
  int rows_ = 0, cols_ = 0;
  std::vector<double> v_;
};
// A vector indexed from 1: element i is v[i - 1].
using Vector = std::vector<double>;

// T becomes the transpose of A; T must already have the shape cols × rows.
void MatrixTrans(const Matrix &a, Matrix &t);

// C = C + A·B for the operand shapes below; C is shaped (and usually zeroed)
// by the caller. Matrix × scalar and scalar × matrix replace C instead.
void Matrix_Multy(Matrix &c, const Matrix &a, const Matrix &b);
void Matrix_Multy(Vector &c, const Matrix &a, const Vector &b);
void Matrix_Multy(Vector &c, const Vector &a, const Matrix &b);
void Matrix_Multy(Matrix &c, const Matrix &a, double b);
void Matrix_Multy(Matrix &c, double a, const Matrix &b);

enum class SolveStatus { Ok, NotSquare, SizeMismatch };
// Messages of the two shape refusals.
inline constexpr const char *kNotSquareText = "方程组的系数矩阵有误！";
inline constexpr const char *kSizeMismatchText = "方程组的系数矩阵与常数项大小不符！";

// Solves the n equations in n variables A·x = b by Gaussian elimination with
// row exchanges. A is read as A(variable, equation). The pivot of column k is
// the last row below k whose element beats the diagonal element. A and b are
// reduced in place; x receives the solution. A zero pivot raises
// DivisionByZeroError().
SolveStatus MajorInColGuass(Matrix &a, Vector &b, Vector &x);

// ---- control points and the estimate ----------------------------------------

struct ControlPoint {
  double x = 0, y = 0;    // source northing, easting
  double xt = 0, yt = 0;  // target northing, easting
};

// Reads the lines of a control-point file: line 1 the count n (its leading
// number, halves to even), then n lines "x,y,x',y'[,anything]". Raises a
// VbError for a count below 1 or with 2n above 32767, for fewer lines than
// announced, and for a point line with fewer than three commas.
std::vector<ControlPoint> ParseControlPointLines(const std::vector<std::string> &lines);
// Reads the file (GBK, CR LF); FileError when it cannot be read.
std::vector<ControlPoint> ReadControlPointFile(const std::filesystem::path &path);

struct PlaneParameters {
  double m = 0;      // scale difference: the scale is 1 + m
  double theta = 0;  // rotation, radians
  double dx = 0, dy = 0;
};

// Thrown when the control points cannot fix the parameters: all of them (to
// within the precision of their coordinates) at one place.
struct IllConditionedError : std::runtime_error {
  IllConditionedError();
};
inline constexpr const char *kIllConditionedText =
    "控制点分布不当（点位重合），方程组病态，无法求得转换参数！";

// Least-squares estimate of x' = dX + a·x + b·y, y' = dY − b·x + a·y over all
// points (weight 1), solved by MajorInColGuass; then θ and k = 1 + m with
// k·cos θ = a and k·sin θ = b. The coordinates are reduced to the centroid of
// the source points before the normal equations are formed, so that the
// parameters keep their digits on small networks far from the origin; the
// shifts are referred back to the origin afterwards.
// Raises IllConditionedError, or DivisionByZeroError for a zero pivot.
PlaneParameters EstimatePlaneParameters(const std::vector<ControlPoint> &points);

// θ and the scale k from the solved a and b.
void RotationAndScale(double a, double b, double &theta, double &k);

// ---- the transformations ---------------------------------------------------

struct Plane {
  double x = 0, y = 0;
};
Plane PlaneForward(const PlaneParameters &p, double x, double y);
// nullopt when the scale 1 + m is zero.
std::optional<Plane> PlaneInverse(const PlaneParameters &p, double xt, double yt);

struct SpatialParameters {
  double k = 0;                   // scale difference: the scale is 1 + k
  double ex = 0, ey = 0, ez = 0;  // rotations, packed angles (ddd.mmss)
  double dx = 0, dy = 0, dz = 0;  // shifts, metres
};
struct Spatial {
  double x = 0, y = 0, z = 0;
};
Spatial SpatialForward(const SpatialParameters &p, const Spatial &v);
// nullopt when the scale 1 + k is zero.
std::optional<Spatial> SpatialInverse(const SpatialParameters &p, const Spatial &v);

// Packed angle → radians for the rotations, keeping every fraction of a
// second (0.000125 is 1.25″).
double DoToHu(double packed);
// Radians → packed angle in whole seconds, a rounded 60 carried upwards.
float HuToDo(double radians);

// The rotation matrix R1(εx)·R2(εy)·R3(εz) of radian angles, row by row.
struct Rotation {
  double r[3][3];
};
Rotation RotationMatrix(double ex, double ey, double ez);

}  // namespace varnoth::geodesy
