#pragma once

// The public face of the geodetic computations: what other subsystems use.
//  - NationalSheetNumber and its operations MAPname, NewTfhToOld and
//    oldTOnewMAP (the national map-sheet numbers, new and old style);
//  - the Gauss–Krüger projection ZuoBiaoZhengSuan / ZuoBiaoFanSuan with its
//    settings, and the zone change of one point.

#include "geodesy/projection.h"
#include "geodesy/sheets.h"
