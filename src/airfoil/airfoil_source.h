// Read-only access to the airfoil catalogue for the modelling side: finding
// airfoils, their names and coordinates, the polar of their newest usable
// run, and blade and wing sections built from catalogue coordinates in the
// layout of the built-in section. Airfoil id 0 is the built-in section: it has
// no catalogue entry and is never looked up.
//
// Nothing here writes or creates the catalogue: when its file is missing,
// available() is false, every lookup answers absent (or an empty list, or the
// caller's default name) and the modelling side keeps the built-in section.
//
// Names and coordinates are read at most once per airfoil and process and
// then kept (a miss too), until clear_airfoil_caches() forgets that airfoil or
// the catalogue file is changed. The caches are shared by all threads; a
// lock guards each single access and is never held during a database read.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/database.h"

namespace halvane::airfoil_source {

// The name name_of gives when it has no other.
inline constexpr const char* BUILTIN_NAME = "内蔵翼型";

// The catalogue file: "airfoils.sqlite3" in the folder of the store files
// (store_folder(): beside the executable when it is writable, else the
// per-user data folder) unless set_catalogue_file chose another one.
std::filesystem::path catalogue_file();
// Chooses the catalogue file of the whole process (the application's data
// folder, a test's temporary file) and forgets everything read from the
// previous one, polar caches included.
void set_catalogue_file(const std::filesystem::path& path);

// A new read connection to the catalogue file: rows by column name, a 5 s
// busy time-out, foreign keys off. Callers check available() first, since
// opening a missing file would create it.
sqlite::Connection read_connection();
sqlite::Connection read_connection(const std::filesystem::path& path);

// The catalogue file exists as a regular file and passes the check made
// before a catalogue is used (not damaged, not of a newer program; see
// database::usable). Writes nothing, never fails.
bool available();

// One catalogue row: id, name, filename, point_count and the four shape
// figures (fractions of the chord for unit-chord coordinates).
using CatalogueRow = database::SearchRecord;

// Airfoils whose name or file name contains the trimmed query (ASCII case
// ignored, "%" and "_" plain letters), all of them for a blank query;
// ordered by name without regard to case, at most `limit`. Empty without a
// catalogue. Database errors reach the caller.
std::vector<CatalogueRow> search(const std::string& query = "", int limit = 4000);

// The catalogue row of the airfoil; absent for id 0, without a catalogue, or
// when no row has that id.
std::optional<CatalogueRow> info(int64_t airfoil_id);

// The airfoil's name, or default_name for id 0. The answer for a non-zero id
// (found name or default alike) is kept: later calls for that id give it back
// whatever default they pass.
std::string name_of(int64_t airfoil_id, const std::string& default_name = BUILTIN_NAME);

// A polar as three equally long arrays in ascending angle of attack.
struct Polar {
    Eigen::VectorXd alpha_deg;
    Eigen::VectorXd cl;
    Eigen::VectorXd cd;
};

// The converged points of a stored run whose angle, cl and cd are finite
// numbers, by ascending angle. Text or an infinity in a damaged store is
// skipped like a missing value.
Polar run_points(sqlite::Connection& conn, int64_t run_id);

// The converged points (alpha, cl and cd all finite numbers) of the airfoil's newest
// completed run that has at least three of them, made by `solver` when it is
// not empty. A newer failed, aborted or nearly empty run does not hide an
// older complete polar. Absent without such a run, for id 0, without a
// catalogue, and on any database error.
std::optional<Polar> polar(int64_t airfoil_id, const std::string& solver = "");

// The stored points of the airfoil (N x 2, stored order); null for id 0,
// without a catalogue, with fewer than 4 stored points, or for points that
// break the outline rules of a coordinate file (airfoil_coordinates::
// check_outline: a value that is not finite, a height over two chords, ...),
// which is logged as a warning. Every call for an
// airfoil hands out the same array until its cache entry is cleared; callers
// only read it.
std::shared_ptr<const Eigen::MatrixX2d> coordinates(int64_t airfoil_id);

// Whether a catalogue airfoil (id not 0) has no outline that coordinates()
// hands out: no catalogue, no such row, too few or damaged points. A method
// that then builds the section from the airframe's own figures says so
// where its result is shown, with OUTLINE_FALLBACK_NOTE.
bool outline_missing(int64_t airfoil_id);
inline constexpr const char* OUTLINE_FALLBACK_NOTE =
    "※ 翼型の座標を読めなかった断面は、機体諸元のキャンバーから作った中心線で計算しました";

// (upper, lower) of a Selig loop, each in ascending x: the loop is cut at its
// first point of smallest x, both parts keep that point, and the part with
// the larger (or equal) mean y is the upper surface.
std::pair<Eigen::MatrixX2d, Eigen::MatrixX2d> split_surfaces(const Eigen::MatrixX2d& points);

// The thin-airfoil zero-lift angle (radians, from the x axis of the
// surfaces) of the mean line of the two surface tables (both in ascending x
// from the leading edge): -(1/pi) times the integral over theta of dy/dx
// (cos theta - 1), x = (1 - cos theta)/2 over the chord, taken exactly on the
// mean line read as straight lines between the stations of `upper` (the mean
// ordinate with `lower` there). Throws InvalidValue for fewer than 2 stations
// on a surface or a chord of no length.
double thin_airfoil_zero_lift(const Eigen::MatrixX2d& upper, const Eigen::MatrixX2d& lower);

// A copy with the smallest x at 0 and the largest at 1, y scaled by the same
// divisor (the x range, at least 1e-9) without a shift.
Eigen::MatrixX2d normalized(const Eigen::MatrixX2d& points);

// A section loop of 2 * n_pts rows (u, v) in the form of the built-in
// section: the upper surface from the leading edge to the trailing edge at
// cosine-spaced stations, then the lower surface back at the same stations,
// scaled by chord. With `thickness`, the largest thickness across the chord
// becomes that fraction of the chord (mean line kept); with `camber`, the
// largest |mean line| becomes that fraction (half thickness kept), except on
// a symmetric airfoil, whose largest |mean line| is at most
// SYMMETRIC_MEAN_LINE of its own thickness (the rounding of its stored
// points): its mean line becomes zero.
inline constexpr double SYMMETRIC_MEAN_LINE = 2e-3;
Eigen::MatrixX2d section_from_points(const Eigen::MatrixX2d& points, double chord, int n_pts = 20,
                                     std::optional<double> thickness = std::nullopt,
                                     std::optional<double> camber = std::nullopt);

// section_from_points of the catalogue airfoil's coordinates; absent when it
// has none (the caller then uses the built-in section).
std::optional<Eigen::MatrixX2d> section(int64_t airfoil_id, double chord, int n_pts = 20,
                                        std::optional<double> thickness = std::nullopt,
                                        std::optional<double> camber = std::nullopt);

// Forgets everything this process read or derived about one airfoil: its
// name and coordinates here, and its runs, polar curves and section fits
// (airfoil_polar). To be called after the airfoil's stored shape or runs were
// changed (a repair written to the catalogue), so that the next lookup reads
// the new data.
void clear_airfoil_caches(int64_t airfoil_id);

namespace detail {
// Forgets the name and coordinates of one airfoil, or of every airfoil.
void forget(std::optional<int64_t> airfoil_id);
}  // namespace detail

}  // namespace halvane::airfoil_source
