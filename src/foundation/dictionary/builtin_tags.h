// The attributes that a DIMSE message and a file carry, whatever their service.
#pragma once

#include "foundation/tag.h"
#include "foundation/vr.h"

namespace quexon {

struct TagAndVr {
  Tag tag;
  Vr vr;
};

// clang-format off
/// The command set (PS3.7 E.1), in tag order.
inline constexpr TagAndVr kCommandTagTable[] = {
    {0x00000000, Vr::UL}, {0x00000002, Vr::UI}, {0x00000003, Vr::UI}, {0x00000100, Vr::US},
    {0x00000110, Vr::US}, {0x00000120, Vr::US}, {0x00000600, Vr::AE}, {0x00000700, Vr::US},
    {0x00000800, Vr::US}, {0x00000900, Vr::US}, {0x00000901, Vr::AT}, {0x00000902, Vr::LO},
    {0x00000903, Vr::US}, {0x00001000, Vr::UI}, {0x00001001, Vr::UI}, {0x00001002, Vr::US},
    {0x00001005, Vr::AT}, {0x00001008, Vr::US}, {0x00001020, Vr::US}, {0x00001021, Vr::US},
    {0x00001022, Vr::US}, {0x00001023, Vr::US}, {0x00001030, Vr::AE}, {0x00001031, Vr::US},
};

/// The file meta information (PS3.10 7.1), in tag order.
inline constexpr TagAndVr kMetaTagTable[] = {
    {0x00020000, Vr::UL}, {0x00020001, Vr::OB}, {0x00020002, Vr::UI}, {0x00020003, Vr::UI},
    {0x00020010, Vr::UI}, {0x00020012, Vr::UI}, {0x00020013, Vr::SH}, {0x00020016, Vr::AE},
    {0x00020017, Vr::AE}, {0x00020018, Vr::AE}, {0x00020100, Vr::UI}, {0x00020102, Vr::OB},
};
// clang-format on

}  // namespace quexon
