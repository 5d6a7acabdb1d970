// Spatial index over the shapes of a drawing's entities, for the selection modes of the drawing
// host: window (entirely inside a rectangle), crossing (inside or touching a rectangle), fence
// (crossed by an open line), window polygon and crossing polygon. An R-tree over the bounding
// boxes gives the candidates; the exact test then runs on each candidate's outline.
//
// A city's drawing has a million entities, so the outlines are kept compactly: each shape's
// points as exact doubles in blocks shared by many shapes (a closed run without its repeated
// first point, arcs' bulges only where there are any), and the R-tree over boxes in single
// precision about a point near the drawing, widened to hold the exact box. The exact box is
// made from the points where the single-precision one cannot settle an answer. The tree of a
// rebuild is packed at once on several cores; shapes inserted later go to a small tree of their
// own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cad/geometry/geom.h"

namespace varnoth::cad {

class SpatialIndex {
 public:
  using Id = std::uint64_t;

  // An outline to index. A filled shape (text box, solid, hatch, image) also counts its
  // inside: a crossing rectangle or fence that lies within it touches it.
  struct Shape {
    geom::Path path;
    bool filled = false;
  };

  // Shapes gathered for rebuild(), kept as the index keeps them: one batch per part of a
  // drawing built on several cores, handed over together (or joined with append(), which
  // moves the outlines rather than copying them).
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(Batch &&) noexcept;
    Batch &operator=(Batch &&) noexcept;
    // Adds the shape of `id` (nothing for an empty path).
    void add(Id id, const Shape &shape);
    // Room for n more shapes' entries, made once rather than grown.
    void reserve(std::size_t n);
    // Takes the other batch's shapes, their ids moved up by `idOffset`.
    void append(Batch &&other, Id idOffset = 0);
    std::size_t size() const;

   private:
    friend class SpatialIndex;
    struct Store;
    std::unique_ptr<Store> store_;
  };

  SpatialIndex();
  ~SpatialIndex();
  SpatialIndex(SpatialIndex &&) noexcept;
  SpatialIndex &operator=(SpatialIndex &&) noexcept;

  // Adds the shape, replacing what the id held. An empty path removes the id.
  void insert(Id id, Shape shape);
  // Replaces the whole index at once (faster than one insert at a time).
  void rebuild(std::vector<std::pair<Id, Shape>> shapes);
  void rebuild(Batch batch);
  // From the parts of a drawing: the ids of batch k moved up by idOffsets[k] (none: 0).
  void rebuild(std::vector<Batch> batches, const std::vector<Id> &idOffsets = {});
  bool remove(Id id);
  void clear();
  bool contains(Id id) const;
  std::size_t size() const;
  geom::Box2 box(Id id) const;  // empty when the id is not indexed

  // Every query answers the ids in ascending order, each once.
  // Ids whose bounding box meets the rectangle (no exact test).
  std::vector<Id> candidates(const geom::Box2 &rect) const;
  // Entirely inside the rectangle (edges included).
  std::vector<Id> window(const geom::Box2 &rect) const;
  // Inside the rectangle or crossing its edges.
  std::vector<Id> crossing(const geom::Box2 &rect) const;
  // Crossed or touched by the open line through the points.
  std::vector<Id> fence(const std::vector<geom::Point2> &points) const;
  // Entirely inside the polygon (closed from its last point to its first), no
  // part on its outline.
  std::vector<Id> window_polygon(const std::vector<geom::Point2> &polygon) const;
  // Inside the polygon or crossing its outline.
  std::vector<Id> crossing_polygon(const std::vector<geom::Point2> &polygon) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnoth::cad
