// The built-in pilot figures: triangle meshes carried inside the program as
// text constants (binary STL, compressed as one XZ stream, written as Base85
// text with the RFC 1924 alphabet), the reader that unpacks them, and the
// placements that turn a figure into the display-only part "pilot_body".
//
// The two built-in figures (body1_stl_data.h, hpa_pilot_stl_data.h) keep the
// axis conventions the placements rely on, in millimetres:
//   "body1.stl"      straight figure, long axis +Y from the crown (min Y) to
//                    the soles (max Y), front toward -Z;
//   "hpa-pilot1.stl" recumbent pedalling figure, long axis +Z from the head
//                    (min Z) to the feet (max Z), up +Y.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "geometry3d/part_mesh.h"

namespace halvane::aircraft {

inline constexpr Rgb PILOT_COLOR{0.18, 0.34, 0.62};
// Distance from the fuselage nose to the toes of the recumbent figure before
// the user's offset.
inline constexpr double HPA_PILOT_TOE_CLEARANCE_M = 2.5;

inline constexpr std::string_view BODY1_LABEL = "body1.stl";
inline constexpr std::string_view HPA_PILOT1_LABEL = "hpa-pilot1.stl";

// A read figure: its distinct corner points in the file's units, sorted
// lexicographically by (x, y, z), and one index triple per STL record in
// record order, wound like the stored normal.
struct StlMesh {
    MeshVertices vertices;
    std::vector<Tri> tris;
    // The same triangles wound the other way round, for placements that
    // mirror the figure.
    std::vector<Tri> tris_reversed;
};

// Reads a packed figure (by default the body figure). Results are kept in a
// small process-wide cache (four entries, least recently used dropped first)
// keyed by text and label; the same text read again returns the same object.
// Throws InvalidValue "内蔵 <label> を展開できません" when the XZ data is
// damaged, "... のヘッダが不正です" below 84 bytes, "... の面データが不正です"
// when the length is not 84 + 50 n, "... に有限でない座標があります" for a
// non-finite corner; text that is not Base85 raises the decoder's error.
std::shared_ptr<const StlMesh> read_embedded_binary_stl(std::optional<std::string_view> text = std::nullopt,
                                                        std::string_view label = BODY1_LABEL);

// The body figure lying prone along the fuselage, head forward, the crown
// 0.25 m + z_offset behind the nose, on the spine curve.
PartMesh build_glider_pilot(const AircraftSpec& spec, double z_offset = 0.5, double y_offset = 0.0);
// The recumbent figure pedalling forward, toes HPA_PILOT_TOE_CLEARANCE_M +
// z_offset behind the nose, on the spine curve.
PartMesh build_hpa_pilot(const AircraftSpec& spec, double z_offset = 0.0, double y_offset = 0.0);
// The body figure hanging prone below the hang glider's keel, feet lowered
// 18 degrees; the same for every airframe.
PartMesh build_hang_glider_pilot();

// ------------------------------------------------------ packed form

// Base85 with the RFC 1924 alphabet: four bytes to five characters, big-endian,
// a short last group padded and the padding characters left out.
std::string b85encode(std::string_view bytes);
// The inverse; throws InvalidValue for a character outside the alphabet or a
// group that overflows 32 bits.
std::string b85decode(std::string_view text);
// One XZ stream (CRC64) of the bytes.
std::string xz_compress(std::string_view bytes);
// The bytes of one or more concatenated XZ streams; throws InvalidValue with
// the decoder's complaint for damaged data.
std::string xz_decompress(std::string_view data);
// Binary STL bytes: 80-byte header, count, 50-byte records. Throws InvalidValue
// with the messages above for a bad length or a non-finite corner.
StlMesh parse_binary_stl(std::string_view bytes, std::string_view label);

}  // namespace halvane::aircraft
