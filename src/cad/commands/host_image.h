#pragma once

// The records of a raster image as IMAGE attaches one (host_image.cpp): its
// definition in the image dictionary and the IMAGE entity with its reactor.

#include <QSize>

#include <filesystem>

#include "cad/model/drawing.h"

namespace varnoth::cad {

// The definition of a file: the one already naming it, else a new one under
// the file's name (made unique) in the image dictionary.
Record &DefinitionFor(Drawing &d, const std::filesystem::path &file, QSize size);

// The IMAGE entity of `def` at `at`, appended to `where` (model space when
// null): one pixel 1 / width drawing units at scale 1 (the image one unit
// wide, as an image without units is), turned by `angle` (radians); its
// reactor object made and listed by the definition.
Entity &AddImage(Drawing &d, Record &def, const Point3 &at, double scale, double angle, QSize size,
                 EntityList *where = nullptr);

}  // namespace varnoth::cad
